// Cancellation shared by requests, searches and walks: a signal that can be
// cancelled once, observed cheaply from any thread, with children that
// follow their parent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class Cancellation {
  struct State;

 public:
  // Keeps a callback registered with onCancel. Destroying it (or assigning
  // over it) deregisters the callback: afterwards the callback is not
  // running and never will, so whatever it touches may go away. When
  // another thread is running the callback at that moment, destruction
  // waits for it to return; on the thread that runs it (from inside the
  // callback) it does not wait. An empty registration does nothing.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    ~Registration();

   private:
    friend class Cancellation;
    Registration(const std::shared_ptr<State>& state, std::uint64_t id) : state_(state), id_(id) {}
    void release();

    std::weak_ptr<State> state_;
    std::uint64_t id_ = 0;
  };

  // A fresh signal, not cancelled.
  Cancellation();

  // A new signal that is cancelled when this one is (at once if it already
  // is); cancelling the child leaves the parent alone.
  Cancellation child() const;

  // Cancels this signal and all its children, running the registered
  // callbacks once, in registration order, on the calling thread, without
  // holding the signal's lock. Any later call returns only once those
  // callbacks have all run, so that after cancel() returns on any thread
  // every callback has done its work; a call made from inside one of the
  // callbacks returns at once instead of waiting for itself.
  void cancel() const;

  bool cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // Runs fn once when the signal is cancelled: at once, on the calling
  // thread, when it already is (and then the registration is empty), else
  // on the cancelling thread unless the registration has gone first. fn
  // must be quick and must not take locks that a canceller may hold.
  [[nodiscard]] Registration onCancel(std::function<void()> fn) const;

 private:
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mu;                       // guards everything below; never held while a callback runs
    std::condition_variable progressed;  // a callback or the whole run ended
    std::map<std::uint64_t, std::function<void()>> callbacks;  // waiting to run, by id
    std::uint64_t nextId = 1;
    std::uint64_t running = 0;  // id of the callback being run, 0 when none
    bool allRan = false;        // the canceller has run every callback
    std::thread::id canceller;
  };

  // Registers fn unless the signal is cancelled; 0 when it was not
  // registered.
  std::uint64_t add(std::function<void()>& fn) const;

  std::shared_ptr<State> state_;
};
