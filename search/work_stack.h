// Several threads working through a tree of items (folders) that they find
// as they go: each takes an item from a shared stack and hands back the
// items it found in it, until nothing is left. The walk and the quick
// index's scan both read folder trees this way.
#pragma once

#include <algorithm>
#include <atomic>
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
// short. A worker keeps what it found in its item for itself, and hands
// over the older half of what it keeps only when another worker waits for
// work: with the shared stack's lock taken for every item, the walkers of
// a fast source (the quick index, 41,000 small folders in some 40 ms) spent
// their time waking each other. Safe to use from any number of threads.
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
    return take(lock);
  }

  // Queues `items` (emptied) for whichever workers are free, at once:
  // work that one worker should not do alone (the pieces of a large
  // file's read).
  void share(std::vector<Item>& items) {
    std::unique_lock lock(mu_);
    for (Item& item : items) items_.push_back(std::move(item));
    items.clear();
    const size_t wake = std::min(items_.size(), waiting_.load());
    lock.unlock();
    for (size_t i = 0; i < wake; ++i) cond_.notify_one();
  }

  // Takes items until none is left, handing each to work(item, found);
  // what work adds to `found` (empty on each call) is queued: kept by this
  // worker and taken last first, unless other workers wait.
  template <class Work>
  void workThrough(Work&& work) {
    std::vector<Item> mine, found, handed;
    bool finishedOne = false;
    while (std::optional<Item> item = next(handed, finishedOne)) {
      mine.push_back(std::move(*item));
      while (!mine.empty() && !(cancel_ && cancel_->cancelled())) {
        Item current = std::move(mine.back());
        mine.pop_back();
        work(current, found);
        for (Item& more : found) mine.push_back(std::move(more));
        found.clear();
        if (mine.size() > 1 && waiting_.load(std::memory_order_relaxed) > 0) {
          // The oldest lie nearest the top of the tree: the most work.
          const auto half = mine.begin() + static_cast<std::ptrdiff_t>(mine.size() / 2);
          handed.assign(std::make_move_iterator(mine.begin()), std::make_move_iterator(half));
          mine.erase(mine.begin(), half);
          share(handed);
        }
      }
      mine.clear();
      finishedOne = true;
    }
  }

 private:
  std::optional<Item> take(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (cancel_ && cancel_->cancelled()) items_.clear();
      if (!items_.empty() && !closed_) {
        Item item = std::move(items_.back());
        items_.pop_back();
        ++active_;
        // Only as many waiters as there are items to take: waking them
        // all for one item cost each a trip through the lock.
        const size_t wake = std::min(items_.size(), waiting_.load());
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

  const Cancellation* const cancel_;
  std::mutex mu_;  // guards the four fields below
  std::condition_variable cond_;
  std::vector<Item> items_;
  int active_ = 0;
  std::atomic<size_t> waiting_{0};  // read without the lock by workers deciding to share
  bool closed_ = false;
};

// Runs `body` on `threads` threads of its own, at once, and returns when
// every one has returned.
void onThreads(int threads, const std::function<void()>& body);
