#include "search/result_queue.h"

#include <algorithm>

bool ResultQueue::pushAll(std::vector<Result>& hits, const Cancellation& cancel) {
  size_t next = 0;
  while (next < hits.size()) {
    std::unique_lock lock(mu_);
    notFull_.wait(lock, [&] { return items_.size() < capacity_ || cancel.cancelled(); });
    if (items_.size() >= capacity_) break;
    const size_t room = capacity_ - items_.size();
    for (const size_t end = std::min(hits.size(), next + room); next < end; ++next)
      items_.push_back(std::move(hits[next]));
    lock.unlock();
    notEmpty_.notify_one();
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
                                            std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  if (!notEmpty_.wait_until(lock, deadline, [&] { return !items_.empty() || closed_; }))
    return PopStatus::timeout;
  if (items_.empty()) return PopStatus::closed;
  const bool wasFull = items_.size() >= capacity_;
  size_t taken = 0;
  while (taken < max && !items_.empty()) {
    out.push_back(std::move(items_.front()));
    items_.pop_front();
    ++taken;
  }
  lock.unlock();
  if (wasFull) notFull_.notify_all();
  return PopStatus::items;
}
