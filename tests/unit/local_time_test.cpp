// Local time in whatever zone the machine has: the rules that hold in any.
#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace {

// Gives -1 when there is no local time, after recording the failure, so that an empty t is not
// dereferenced.
int secondOfDay(std::int64_t unixMs) {
  const std::optional<LocalTime> t = localTime(unixMs);
  EXPECT_TRUE(t) << unixMs;
  return t ? t->hour * 3600 + t->minute * 60 + t->second : -1;
}

TEST(LocalTime, MillisecondsAreCutOffDownwardsAlsoBefore1970) {
  const struct Row {
    const char* name;
    std::int64_t ms;
    int secondsBeforeEpoch;
  } rows[] = {
      {"the epoch", 0, 0},
      {"within the epoch's second", 999, 0},
      {"one millisecond before", -1, 1},
      {"a whole second before", -1000, 1},
      {"a second and one millisecond before", -1001, 2},
  };
  const int epoch = secondOfDay(0);
  for (const Row& row : rows) {
    // Taken modulo a day because the epoch may be local midnight: in UTC it is second 0 and one
    // millisecond earlier is second 86399, so 0 - 86399 + 86400 = 1.
    EXPECT_EQ((epoch - secondOfDay(row.ms) + 86400) % 86400, row.secondsBeforeEpoch) << row.name;
  }
}

}  // namespace
