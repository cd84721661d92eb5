/*
 * Exercises a queue of fixed capacity that hands search hits from producers to a consumer in
 * order. pushAll empties the batch it is given, and popSome appends to its output and reports
 * items, timeout or closed. Most steps run on one thread, so each push must fit the free room or
 * be cancelled already, or the test would block.
 */
#include "search/result_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Numbers run from from up to but not including to, so named(0, 3) and named(3, 6) join without a
// gap.
std::vector<Result> named(int from, int to) {
  std::vector<Result> hits;
  for (int i = from; i < to; ++i) hits.push_back({.Name = "hit-with-a-long-name-" + std::to_string(i)});
  return hits;
}

std::vector<std::string> names(const std::vector<Result>& hits) {
  std::vector<std::string> out;
  for (const Result& r : hits) out.push_back(r.Name);
  return out;
}

TEST(ResultQueue, HitsKeepTheirOrderAcrossTheWrapOfTheRing) {
  ResultQueue queue(4);
  const Cancellation running;
  const auto now = std::chrono::steady_clock::now();
  std::vector<Result> batch = named(0, 3);
  ASSERT_TRUE(queue.pushAll(batch, running));
  EXPECT_TRUE(batch.empty());
  std::vector<Result> out;
  // Takes two of three hits and leaves one, so the next three exactly fill the four slots.
  ASSERT_EQ(queue.popSome(out, 2, now), ResultQueue::PopStatus::items);
  batch = named(3, 6);  // fills the ring, wrapping past its end
  ASSERT_TRUE(queue.pushAll(batch, running));
  ASSERT_EQ(queue.popSome(out, 100, now), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(0, 6)));
  queue.close();
  // closed is reported only once nothing is left to take.
  EXPECT_EQ(queue.popSome(out, 100, now), ResultQueue::PopStatus::closed);
}

TEST(ResultQueue, FullRingRefusesTheRestOnceCancelled) {
  ResultQueue queue(2);
  Cancellation search;
  search.cancel();
  // Five hits meet two slots and no consumer. Cancellation keeps the push from waiting for room,
  // yet the two that fit are still queued, and the batch is emptied though three are lost.
  std::vector<Result> batch = named(0, 5);
  EXPECT_FALSE(queue.pushAll(batch, search)) << "only two fit";
  EXPECT_TRUE(batch.empty());
  std::vector<Result> out;
  // Closing stops no hit already queued: the two still come out as items.
  queue.close();
  EXPECT_EQ(queue.popSome(out, 100, std::chrono::steady_clock::now()), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(0, 2)));
}

// A consumer that wants a batch is handed the batch, however the producers
// trickle it in; at its deadline it takes what there is; a want above the
// room it asked for, or the capacity, cannot hold it.
TEST(ResultQueue, AConsumerWaitsForTheBatchItWants) {
  ResultQueue queue(8);
  const Cancellation running;
  std::thread producer([&] {
    for (int i = 0; i < 5; ++i) {
      std::vector<Result> one = named(i, i + 1);
      ASSERT_TRUE(queue.pushAll(one, running));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<Result> out;
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The deadline is far off, so a single call must gather all five trickled hits.
  EXPECT_EQ(queue.popSome(out, 100, later, 5), ResultQueue::PopStatus::items);
  producer.join();
  EXPECT_EQ(names(out), names(named(0, 5)));

  std::vector<Result> batch = named(5, 7);
  ASSERT_TRUE(queue.pushAll(batch, running));
  out.clear();
  // The deadline has come, so two hits are handed over although five were wanted; with none left,
  // the next call times out.
  EXPECT_EQ(queue.popSome(out, 100, std::chrono::steady_clock::now(), 5), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(5, 7)));
  EXPECT_EQ(queue.popSome(out, 100, std::chrono::steady_clock::now(), 5), ResultQueue::PopStatus::timeout);

  // Eight hits fill the ring exactly, so this push does not wait.
  batch = named(7, 15);
  ASSERT_TRUE(queue.pushAll(batch, running));
  out.clear();
  // The want of 50 is cut to the room of 1; otherwise the call would sit until the deadline.
  EXPECT_EQ(queue.popSome(out, 1, later, 50), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(7, 8)));
  // One more hit refills the freed slot, and the want is now cut to the capacity of 8.
  batch = named(15, 16);
  ASSERT_TRUE(queue.pushAll(batch, running));
  EXPECT_EQ(queue.popSome(out, 100, later, 50), ResultQueue::PopStatus::items) << "the ring is full";
  EXPECT_EQ(names(out), names(named(7, 16)));
  queue.close();
  EXPECT_EQ(queue.popSome(out, 100, later, 50), ResultQueue::PopStatus::closed);
}

}  // namespace
