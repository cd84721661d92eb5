// The bounded hand-off of hits from the walker threads to the one thread
// that streams them. Full means the walkers wait: a slow reader holds the
// walk back instead of letting hits pile up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/cancel.h"
#include "search/records.h"

class ResultQueue {
 public:
  // Room for `capacity` hits (at least one), made once.
  explicit ResultQueue(size_t capacity) : capacity_(capacity > 0 ? capacity : 1), ring_(capacity_) {}

  // Moves the hits in, in order, waiting for room whenever the queue is
  // full, until all are in or `cancel` is cancelled; true when all were
  // queued. `hits` is left empty either way. One call per batch takes the
  // lock and wakes the consumer once per stretch of room instead of once
  // per hit. The waiters must be woken by wakeAll() when `cancel` fires.
  bool pushAll(std::vector<Result>& hits, const Cancellation& cancel);

  // Wakes every waiting producer so that it looks at its signal again.
  void wakeAll();

  // No more hits will come; the consumer sees the end once the queue is empty.
  void close();

  enum class PopStatus { items, timeout, closed };
  // Moves up to `max` queued hits into `out`, waiting until `want` of them
  // are queued (at least one, at most `max` and the capacity) or until
  // `deadline`, when it takes what there is. `closed` only once everything
  // has been taken. A consumer that handles hits in batches wants a batch:
  // the producers then wake it once per batch, not once per push.
  PopStatus popSome(std::vector<Result>& out, size_t max, std::chrono::steady_clock::time_point deadline,
                    size_t want = 1);

 private:
  const size_t capacity_;
  std::mutex mu_;  // guards the ring's use and closed_
  std::condition_variable notFull_;
  std::condition_variable notEmpty_;
  // A ring of fixed size instead of a deque, which allocated and freed a
  // block for every few hits on their way through.
  std::vector<Result> ring_;
  size_t head_ = 0;    // the oldest queued hit
  size_t count_ = 0;   // hits queued from head_ on, wrapping around
  size_t wanted_ = 0;  // what the waiting consumer waits for; 0 while none waits
  bool closed_ = false;
};
