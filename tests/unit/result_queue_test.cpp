#include "search/result_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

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
  ASSERT_EQ(queue.popSome(out, 2, now), ResultQueue::PopStatus::items);
  batch = named(3, 6);  // fills the ring, wrapping past its end
  ASSERT_TRUE(queue.pushAll(batch, running));
  ASSERT_EQ(queue.popSome(out, 100, now), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(0, 6)));
  queue.close();
  EXPECT_EQ(queue.popSome(out, 100, now), ResultQueue::PopStatus::closed);
}

TEST(ResultQueue, FullRingRefusesTheRestOnceCancelled) {
  ResultQueue queue(2);
  Cancellation search;
  search.cancel();
  std::vector<Result> batch = named(0, 5);
  EXPECT_FALSE(queue.pushAll(batch, search)) << "only two fit";
  EXPECT_TRUE(batch.empty());
  std::vector<Result> out;
  queue.close();
  EXPECT_EQ(queue.popSome(out, 100, std::chrono::steady_clock::now()), ResultQueue::PopStatus::items);
  EXPECT_EQ(names(out), names(named(0, 2)));
}

}  // namespace
