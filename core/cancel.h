// Cancellation shared by requests, searches and walks: a signal that can be
// cancelled once, observed cheaply from any thread, with children that
// follow their parent.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Cancellation {
 public:
  // A fresh signal, not cancelled.
  Cancellation();

  // A new signal that is cancelled when this one is (at once if it already
  // is); cancelling the child leaves the parent alone.
  Cancellation child() const;

  // Cancels this signal and all its children; runs the callbacks registered
  // with onCancel once, on the calling thread. Further calls do nothing.
  void cancel() const;

  bool cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // Runs fn once when the signal is cancelled (at once when it already is).
  // fn must be quick and must not take locks that a canceller may hold.
  void onCancel(std::function<void()> fn) const;

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mu;  // guards callbacks
    std::vector<std::function<void()>> callbacks;
  };
  std::shared_ptr<State> state_;
};
