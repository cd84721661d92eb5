/*
 * Passes hits through a ring under one mutex: pushAll fills free slots after the queued ones,
 * popSome empties from head_, and each signals the other after unlocking, only when a wait could
 * end.
 */
#include "search/result_queue.h"

#include <algorithm>

bool ResultQueue::pushAll(std::vector<Result>& hits, const Cancellation& cancel) {
  size_t next = 0;
  while (next < hits.size()) {
    std::unique_lock lock(mu_);
    notFull_.wait(lock, [&] { return count_ < capacity_ || cancel.cancelled(); });
    // Still full here means cancelled; while there is room, a cancelled push goes on.
    if (count_ >= capacity_) break;
    // `end` is fixed before count_ grows: capacity 8, count_ 5 and 10 hits left moves 3.
    for (const size_t end = std::min(hits.size(), next + capacity_ - count_); next < end; ++next, ++count_)
      ring_[(head_ + count_) % capacity_] = std::move(hits[next]);
    const bool wake = wanted_ > 0 && count_ >= wanted_;
    lock.unlock();
    if (wake) notEmpty_.notify_one();
  }
  const bool all = next == hits.size();
  hits.clear();
  return all;
}

void ResultQueue::wakeAll() {
  // Taking the lock orders the wake-up after a waiter's check of its signal.
  { std::lock_guard lock(mu_); }
  notFull_.notify_all();
}

void ResultQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  notEmpty_.notify_all();
}

ResultQueue::PopStatus ResultQueue::popSome(std::vector<Result>& out, size_t max,
                                            std::chrono::steady_clock::time_point deadline, size_t want) {
  std::unique_lock lock(mu_);
  // A `want` beyond `max` or the capacity is cut, since a full ring could never satisfy it before
  // the deadline.
  wanted_ = std::clamp<size_t>(want, 1, std::max<size_t>(1, std::min(max, capacity_)));
  notEmpty_.wait_until(lock, deadline, [&] { return count_ >= wanted_ || closed_; });
  wanted_ = 0;
  if (count_ == 0) return closed_ ? PopStatus::closed : PopStatus::timeout;
  // Producers wait only on a full ring, so otherwise none needs waking.
  const bool wasFull = count_ >= capacity_;
  for (size_t taken = 0; taken < max && count_ > 0; ++taken, --count_) {
    out.push_back(std::move(ring_[head_]));
    head_ = (head_ + 1) % capacity_;
  }
  lock.unlock();
  if (wasFull) notFull_.notify_all();
  return PopStatus::items;
}
