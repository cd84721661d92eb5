#include "core/liveness.h"

#include <gtest/gtest.h>

namespace {

struct Step {
  WatchdogTick tick;
  bool exits;
};

void runSteps(const char* name, std::initializer_list<Step> steps) {
  bool seen = false;
  int n = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(watchdogShouldExit(step.tick, seen), step.exits) << name << ", tick " << n;
    ++n;
  }
}

TEST(Watchdog, EndsAfterTheLastStreamOrWhenNoneCame) {
  runSteps("no page within two minutes", {{{0, 119000, 119000}, false}, {{0, 120001, 120001}, true}});
  runSteps("page closed", {{{1, 0, 5000}, false}, {{0, 1000, 6000}, false}, {{0, 4000, 9000}, false},
                           {{0, 4001, 9001}, true}});
  runSteps("page reconnects inside the grace",
           {{{1, 0, 1000}, false}, {{0, 2000, 3000}, false}, {{1, 0, 4000}, false}, {{0, 3000, 7000}, false}});
  runSteps("two streams, one closed", {{{2, 0, 1000}, false}, {{1, 9000, 10000}, false}});
  // A stream that came and went between ticks never set the seen flag: only
  // the two-minute rule applies.
  runSteps("stream between ticks", {{{0, 5000, 6000}, false}, {{0, 60000, 61000}, false},
                                    {{0, 119000, 120001}, true}});
  // Once a stream was seen, the two-minute rule no longer applies.
  runSteps("seen, then long without", {{{1, 0, 1000}, false}, {{0, 3000, 500000}, false}});
}

}  // namespace
