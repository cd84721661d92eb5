#include "core/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 500;

// Lets another thread reach the same step before the callback finishes.
void linger() {
  for (int i = 0; i < 10; ++i) std::this_thread::yield();
}

TEST(Cancellation, RunsEachCallbackOnceInOrderUnlessDeregistered) {
  Cancellation signal;
  std::vector<std::string> ran;
  const auto first = signal.onCancel([&] { ran.push_back("first"); });
  std::optional<Cancellation::Registration> dropped = signal.onCancel([&] { ran.push_back("dropped"); });
  const auto last = signal.onCancel([&] { ran.push_back("last"); });
  dropped.reset();
  signal.cancel();
  signal.cancel();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "last"}));

  const auto late = signal.onCancel([&] { ran.push_back("late"); });
  EXPECT_EQ(ran.back(), "late") << "a cancelled signal runs a new callback at once";
  EXPECT_TRUE(signal.child().cancelled());
}

TEST(Cancellation, CallbackMayCancelItsOwnSignalAndDropItsOwnRegistration) {
  Cancellation signal;
  std::optional<Cancellation::Registration> self;
  bool ran = false;
  self = signal.onCancel([&] {
    signal.cancel();
    self.reset();
    ran = true;
  });
  signal.cancel();
  EXPECT_TRUE(ran);
}

// A callback once could still be running on the cancelling thread after its
// registration's owner had gone (the walk's queue, destroyed under a late
// wake-up): deregistration must wait for a running callback.
TEST(Cancellation, OwnerMayGoAsSoonAsItsRegistrationIsGone) {
  struct Owner {
    std::atomic<bool> alive{true};
    int touches = 0;  // plain on purpose: a late touch is a data race
  };
  const struct Shape {
    const char* name;
    bool throughParent;  // the parent is cancelled elsewhere; the owner cancels the child itself
  } shapes[] = {{"cancelled directly", false}, {"cancelled through the parent", true}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::atomic<int> late{0};
    for (int round = 0; round < kRounds; ++round) {
      const Cancellation parent;
      const Cancellation signal = parent.child();
      auto owner = std::make_unique<Owner>();
      std::optional<Cancellation::Registration> registration = signal.onCancel([o = owner.get(), &late] {
        linger();
        if (!o->alive.load()) late.fetch_add(1);
        ++o->touches;
      });
      std::thread canceller([&] { (shape.throughParent ? parent : signal).cancel(); });
      if (shape.throughParent) signal.cancel();
      registration.reset();
      owner->alive.store(false);
      owner.reset();
      canceller.join();
    }
    EXPECT_EQ(late.load(), 0);
  }
}

// Chosen: a second cancel waits, so that on every thread "cancel() has
// returned" means "every callback has done its work" (the walk relies on
// its wake-up having happened once its own cancel returns).
TEST(Cancellation, SecondCancelReturnsOnlyAfterTheCallbacksRan) {
  int early = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Cancellation signal;
    std::atomic<bool> ran{false};
    const auto registration = signal.onCancel([&] {
      linger();
      ran.store(true);
    });
    std::thread other([&] { signal.cancel(); });
    signal.cancel();
    if (!ran.load()) ++early;
    other.join();
  }
  EXPECT_EQ(early, 0);
}

}  // namespace
