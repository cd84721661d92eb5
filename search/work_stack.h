// Several threads working through a tree of items (folders) that they find
// as they go: each takes an item from a shared stack and hands back the
// items it found in it, until nothing is left. The walk and the quick
// index's scan both read folder trees this way.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/cancel.h"

// A stack, so that workers tend to go deep before wide and the stack stays
// short. A worker hands over what it found in its item and takes its next
// one under a single lock: with one lock per item and per found item, the
// walkers of a fast source (the quick index) spent their time waiting for
// each other. Safe to use from any number of threads.
template <class Item>
class WorkStack {
 public:
  // `first` are taken in their order. Once `cancel` (when given) fires, no
  // item is handed out any more and what is queued is dropped.
  explicit WorkStack(std::vector<Item> first, const Cancellation* cancel = nullptr)
      : cancel_(cancel),
        items_(std::make_move_iterator(first.rbegin()), std::make_move_iterator(first.rend())) {}

  // Queues `found` (emptied) and takes the next item; `finishedOne` when
  // the caller has finished the item it took before. When nothing is
  // queued, or once cancelled, it waits until no other worker holds an
  // item (only those could queue more) and gives nullopt, as does every
  // call after that.
  std::optional<Item> next(std::vector<Item>& found, bool finishedOne) {
    std::unique_lock lock(mu_);
    if (finishedOne) --active_;
    for (Item& item : found) items_.push_back(std::move(item));
    found.clear();
    for (;;) {
      if (cancel_ && cancel_->cancelled()) items_.clear();
      if (!items_.empty() && !closed_) {
        Item item = std::move(items_.back());
        items_.pop_back();
        ++active_;
        // Only as many waiters as there are items to take: waking them
        // all for one item cost each a trip through the lock.
        const size_t wake = std::min(items_.size(), waiting_);
        lock.unlock();
        for (size_t i = 0; i < wake; ++i) cond_.notify_one();
        return item;
      }
      if (active_ > 0 && !closed_) {
        ++waiting_;
        cond_.wait(lock);
        --waiting_;
        continue;
      }
      closed_ = true;
      lock.unlock();
      cond_.notify_all();
      return std::nullopt;
    }
  }

  // Takes items until none is left, handing each to work(item, found);
  // what work adds to `found` (empty on each call) is queued.
  template <class Work>
  void workThrough(Work&& work) {
    std::vector<Item> found;
    bool finishedOne = false;
    while (std::optional<Item> item = next(found, finishedOne)) {
      work(*item, found);
      finishedOne = true;
    }
  }

 private:
  const Cancellation* const cancel_;
  std::mutex mu_;  // guards the four fields below
  std::condition_variable cond_;
  std::vector<Item> items_;
  int active_ = 0;
  size_t waiting_ = 0;
  bool closed_ = false;
};

// Runs `body` on `threads` threads of its own, at once, and returns when
// every one has returned.
void onThreads(int threads, const std::function<void()>& body);
