/*
 * Checks that ConcurrencyLimit admits only as many holders as it was built for, queues the others
 * and gives up on a caller whose patience runs out. A Slot holds its place until it is destroyed,
 * so the tests steer the limit through the lifetime of the optional that enter() returns.
 */
#include "core/concurrency_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Yields until `done` holds; the test's own time-out ends a hang.
template <typename Check>
void waitUntil(Check done) {
  while (!done()) std::this_thread::yield();
}

TEST(ConcurrencyLimit, EightAtOnceRunFourAtATimeAndTheRestWaitTheirTurn) {
  ConcurrencyLimit limit(4);
  std::mutex mu;
  std::condition_variable released;
  bool go = false;
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // An hour is far longer than the test needs, so no thread leaves the queue for lack of
      // patience.
      const std::optional<ConcurrencyLimit::Slot> slot = limit.enter(1h);
      ASSERT_TRUE(slot);
      const int inside = ++now;
      // Raises most to inside unless it is already as high. A failed exchange reloads seen, so the
      // loop ends once either holds.
      for (int seen = most.load(); inside > seen && !most.compare_exchange_weak(seen, inside);) {
      }
      {
        std::unique_lock lock(mu);
        released.wait(lock, [&] { return go; });
      }
      --now;
      ++finished;
    });
  }
  waitUntil([&] { return limit.inside() == 4 && limit.waiting() == 4; });
  EXPECT_EQ(now.load(), 4);
  EXPECT_EQ(finished.load(), 0);
  {
    // go changes under the mutex, or a thread between its check and its sleep could miss the
    // wake-up.
    std::lock_guard lock(mu);
    go = true;
  }
  released.notify_all();
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(finished.load(), 8) << "every waiter got its turn";
  EXPECT_EQ(most.load(), 4);
  EXPECT_EQ(limit.inside(), 0);
}

TEST(ConcurrencyLimit, WaitingEndsWithoutASlotOnceThePatienceIsSpent) {
  ConcurrencyLimit limit(1);
  std::optional<ConcurrencyLimit::Slot> held = limit.enter(0ms);
  ASSERT_TRUE(held);
  EXPECT_FALSE(limit.enter(1ms));
  held.reset();
  EXPECT_TRUE(limit.enter(0ms)) << "a slot given back is free again";
}

}  // namespace
