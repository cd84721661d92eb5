// The shared stack through which several threads work through a tree of
// items that they find as they go.
#include "search/work_stack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int kThreads = 4;

// A generated tree: item n holds 3n+1, 3n+2 and 3n+3, those below kItems.
constexpr int kItems = 20000;

void addChildren(int item, std::vector<int>& found) {
  for (int child = 3 * item + 1; child <= 3 * item + 3 && child < kItems; ++child) found.push_back(child);
}

TEST(WorkStack, SeveralThreadsVisitEveryItemOfATreeOnce) {
  const auto visits = std::make_unique<std::atomic<int>[]>(kItems);
  WorkStack<int> stack({0});
  onThreads(kThreads, [&] {
    stack.workThrough([&](int item, std::vector<int>& found) {
      visits[item].fetch_add(1);
      addChildren(item, found);
    });
  });
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(visits[i].load(), 1) << "item " << i;
}

TEST(WorkStack, TakesTheFirstItemsInOrderAndWhatWasFoundLastFirst) {
  WorkStack<int> stack({10, 20});
  std::vector<int> order;
  stack.workThrough([&](int item, std::vector<int>& found) {
    order.push_back(item);
    if (item == 10) found = {11, 12};
    if (item == 12) found = {13};
  });
  EXPECT_EQ(order, (std::vector<int>{10, 12, 13, 11, 20}));
}

TEST(WorkStack, HandsOutNothingOnceCancelled) {
  constexpr int kCancelAt = 10;
  for (const int threads : {1, kThreads}) {
    SCOPED_TRACE(threads);
    Cancellation cancel;
    std::atomic<int> visited{0};
    WorkStack<int> stack({0}, &cancel);
    onThreads(threads, [&] {
      stack.workThrough([&](int item, std::vector<int>& found) {
        if (visited.fetch_add(1) + 1 == kCancelAt) cancel.cancel();
        addChildren(item, found);
      });
    });
    // Each other thread may have taken one item before the signal fired.
    EXPECT_GE(visited.load(), kCancelAt);
    EXPECT_LE(visited.load(), kCancelAt + threads - 1);
  }
}

}  // namespace
