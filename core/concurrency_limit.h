// A bound on how many threads do one costly thing at once: the rest wait
// their turn, each for a bounded time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class ConcurrencyLimit {
 public:
  // One thread's turn; the next waiting thread may start once it is gone.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : limit_(other.limit_) { other.limit_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class ConcurrencyLimit;
    explicit Slot(ConcurrencyLimit& limit) : limit_(&limit) {}
    ConcurrencyLimit* limit_;
  };

  // At most `most` (> 0) slots are held at any moment.
  explicit ConcurrencyLimit(int most) : most_(most) {}
  ConcurrencyLimit(const ConcurrencyLimit&) = delete;
  ConcurrencyLimit& operator=(const ConcurrencyLimit&) = delete;

  // Waits until a slot is free and takes it; nullopt when none came free
  // within `patience`. Waiters are not served in arrival order.
  std::optional<Slot> enter(std::chrono::milliseconds patience);

  // The slots held and the threads waiting in enter(), at this moment.
  int inside() const;
  int waiting() const;

 private:
  void leave();

  const int most_;
  mutable std::mutex mu_;  // guards inside_ and waiting_
  std::condition_variable freed_;
  int inside_ = 0;
  int waiting_ = 0;
};
