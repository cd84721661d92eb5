#include "core/liveness.h"

#include <gtest/gtest.h>

namespace {

// The tick's values stand in this order: open streams, ms since the last stream ended, ms since
// the start, and whether a stream was ever opened.
struct Step {
  WatchdogTick tick;
  bool exits;
};

void runSteps(const char* name, std::initializer_list<Step> steps) {
  int n = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(watchdogShouldExit(step.tick), step.exits) << name << ", tick " << n;
    ++n;
  }
}

TEST(Watchdog, EndsAfterTheLastStreamOrWhenNoneCame) {
  runSteps("no page within two minutes", {{{0, 119000, 119000, false}, false}, {{0, 120001, 120001, false}, true}});
  runSteps("page closed", {{{1, 0, 5000, true}, false},
                           {{0, 1000, 6000, true}, false},
                           {{0, 4000, 9000, true}, false},
                           {{0, 4001, 9001, true}, true}});
  runSteps("page reconnects inside the grace", {{{1, 0, 1000, true}, false},
                                                {{0, 2000, 3000, true}, false},
                                                {{1, 0, 4000, true}, false},
                                                {{0, 3000, 7000, true}, false}});
  runSteps("two streams, one closed", {{{2, 0, 1000, true}, false}, {{1, 9000, 10000, true}, false}});
  // A stream that came and went between ticks counts as a page that came:
  // only the short grace applies, not the two-minute rule.
  runSteps("stream between ticks", {{{0, 1000, 6000, true}, false}, {{0, 4001, 9001, true}, true}});
  // Once a stream was seen, the two-minute rule no longer applies.
  runSteps("seen, then long without", {{{1, 0, 1000, true}, false}, {{0, 3000, 500000, true}, false}});
  // A refused connection may have been the page's stream trying to come back.
  runSteps("refused inside the grace",
           {{{0, 9000, 20000, true, 4000}, false}, {{0, 9000, 20000, true, 4001}, true}});
  runSteps("refused before any page came", {{{0, 125000, 125000, false, 100}, false}});
}

TEST(StreamRecord, ReadsWhatTheStreamsDid) {
  struct Row {
    const char* name;
    int opens;
    int closes;
    int refusals;           // at 6000 ms, 7000 ms…
    WatchdogTick expected;  // read at 9000 ms, 9000 ms after start
  };
  const Row rows[] = {
      {"none yet", 0, 0, 0, {0, 9000, 9000, false}},
      {"one open", 1, 0, 0, {1, 9000, 9000, true}},
      {"opened and closed between ticks", 1, 1, 0, {0, 4000, 9000, true}},
      {"reconnected", 2, 1, 0, {1, 4000, 9000, true}},
      {"refused twice", 0, 0, 2, {0, 9000, 9000, false, 2000}},
  };
  for (const Row& row : rows) {
    StreamRecord record;
    for (int i = 0; i < row.opens; ++i) record.opened();
    for (int i = 0; i < row.closes; ++i) record.closed(5000);
    for (int i = 0; i < row.refusals; ++i) record.refused(6000 + i * 1000);
    const WatchdogTick tick = record.read(9000, 9000);
    EXPECT_EQ(tick.openStreams, row.expected.openStreams) << row.name;
    EXPECT_EQ(tick.streamOpened, row.expected.streamOpened) << row.name;
    EXPECT_EQ(tick.msSinceLastEnd, row.expected.msSinceLastEnd) << row.name;
    EXPECT_EQ(tick.msSinceStart, row.expected.msSinceStart) << row.name;
    EXPECT_EQ(tick.msSinceRefusal, row.expected.msSinceRefusal) << row.name;
  }
}

}  // namespace
