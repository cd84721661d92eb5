/*
 * Counts held slots under a mutex and lets waiting threads sleep until the count drops or their
 * patience ends.
 */
#include "core/concurrency_limit.h"

ConcurrencyLimit::Slot::~Slot() {
  // A moved-from slot has a null limit_, so each turn is given back once.
  if (limit_) limit_->leave();
}

std::optional<ConcurrencyLimit::Slot> ConcurrencyLimit::enter(std::chrono::milliseconds patience) {
  std::unique_lock lock(mu_);
  ++waiting_;
  const bool free = freed_.wait_for(lock, patience, [&] { return inside_ < most_; });
  --waiting_;
  if (!free) return std::nullopt;
  ++inside_;
  return Slot(*this);
}

int ConcurrencyLimit::inside() const {
  std::lock_guard lock(mu_);
  return inside_;
}

int ConcurrencyLimit::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

void ConcurrencyLimit::leave() {
  {
    std::lock_guard lock(mu_);
    --inside_;
  }
  freed_.notify_all();
}
