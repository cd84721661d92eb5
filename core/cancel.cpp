/*
 * Implements the signal as a shared state with a flag and a map of callbacks waiting to run. The
 * first cancel() takes callbacks out one by one and runs them unlocked, while release() either
 * removes a waiting callback or waits for the one in progress. Both sides identify a callback by
 * its id, and 0 stands for none.
 */
#include "core/cancel.h"

#include <utility>

Cancellation::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Cancellation::Registration& Cancellation::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Cancellation::Registration::~Registration() { release(); }

void Cancellation::Registration::release() {
  const std::uint64_t id = std::exchange(id_, 0);
  const std::shared_ptr<State> state = state_.lock();
  state_.reset();
  if (id == 0 || !state) return;
  std::unique_lock lock(state->mu);
  // Still in the map means it has not started, and once erased it cannot.
  if (state->callbacks.erase(id) > 0) return;
  // Taken by a canceller: what the callback touches must outlive its run.
  if (state->canceller == std::this_thread::get_id()) return;
  // With id 3, this waits while running is 3 and passes at once when it is 0 or 4.
  state->progressed.wait(lock, [&] { return state->running != id; });
}

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

Cancellation Cancellation::child() const {
  Cancellation c;
  // The parent holds only a weak reference, so a finished child does not
  // live on in a long-lived parent's list beyond its callback slot.
  std::weak_ptr<State> weak = c.state_;
  std::function<void()> follow = [weak] {
    if (auto s = weak.lock()) {
      Cancellation target;
      target.state_ = std::move(s);
      target.cancel();
    }
  };
  // add() moves from follow only when it registers it, so after a 0 the function is intact and can
  // cancel the child here.
  if (add(follow) == 0) follow();
  return c;
}

void Cancellation::cancel() const {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.cancelled.exchange(true, std::memory_order_acq_rel)) {
    if (s.canceller != std::this_thread::get_id()) s.progressed.wait(lock, [&] { return s.allRan; });
    return;
  }
  s.canceller = std::this_thread::get_id();
  while (!s.callbacks.empty()) {
    auto first = s.callbacks.begin();
    s.running = first->first;
    // Taken out before unlocking, so a concurrent release() misses it in the map and checks
    // running instead.
    std::function<void()> fn = std::move(first->second);
    s.callbacks.erase(first);
    lock.unlock();
    fn();
    // The callback's captures go before its registration may count it done.
    fn = nullptr;
    lock.lock();
    s.running = 0;
    s.progressed.notify_all();
  }
  s.allRan = true;
  s.progressed.notify_all();
}

std::uint64_t Cancellation::add(std::function<void()>& fn) const {
  std::lock_guard lock(state_->mu);
  // Checked under the lock that cancel() holds when setting the flag, so a callback is either seen
  // by the canceller or refused here.
  if (state_->cancelled.load(std::memory_order_acquire)) return 0;
  const std::uint64_t id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(fn));
  return id;
}

Cancellation::Registration Cancellation::onCancel(std::function<void()> fn) const {
  const std::uint64_t id = add(fn);
  if (id == 0) {
    fn();
    return {};
  }
  return Registration(state_, id);
}
