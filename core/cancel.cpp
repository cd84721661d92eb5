#include "core/cancel.h"

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

Cancellation Cancellation::child() const {
  Cancellation c;
  // The parent holds only a weak reference, so a finished child does not
  // live on in a long-lived parent's list beyond its callback slot.
  std::weak_ptr<State> weak = c.state_;
  onCancel([weak] {
    if (auto s = weak.lock()) {
      Cancellation target;
      target.state_ = std::move(s);
      target.cancel();
    }
  });
  return c;
}

void Cancellation::cancel() const {
  std::vector<std::function<void()>> run;
  {
    std::lock_guard lock(state_->mu);
    if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
    run.swap(state_->callbacks);
  }
  for (auto& fn : run) fn();
}

void Cancellation::onCancel(std::function<void()> fn) const {
  {
    std::lock_guard lock(state_->mu);
    if (!state_->cancelled.load(std::memory_order_acquire)) {
      state_->callbacks.push_back(std::move(fn));
      return;
    }
  }
  fn();
}
