// Local date and time on Linux, in a zone set for the test.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>

#include "test_env.h"

namespace {

// The C library reads TZ once; tzset makes it read the test's zone, and
// the previous one again afterwards.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& tz) : env_("TZ", tz) { tzset(); }
  ~ScopedZone() { tzset(); }

 private:
  ScopedEnv env_;
};

TEST(LocalTimePosix, ShowsTheZonesWallClockWithMillisecondsCutOff) {
  const ScopedZone zone("SKT-05:30");  // five and a half hours east of UTC, no summer time
  const struct Row {
    const char* name;
    std::int64_t ms;
    LocalTime want;
  } rows[] = {
      {"half-hour offset", 1614834419999, {2021, 3, 4, 10, 36, 59}},  // 2021-03-04 05:06:59.999 UTC
      {"epoch", 0, {1970, 1, 1, 5, 30, 0}},
      {"before the epoch", -1001, {1970, 1, 1, 5, 29, 58}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<LocalTime> got = localTime(row.ms);
    ASSERT_TRUE(got);
    EXPECT_EQ((std::array{got->year, got->month, got->day, got->hour, got->minute, got->second}),
              (std::array{row.want.year, row.want.month, row.want.day, row.want.hour, row.want.minute,
                          row.want.second}));
  }
}

TEST(LocalTimePosix, FollowsTheSummerRuleOfTheDate) {
  const ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(localTime(1719835200000)->hour, 14) << "2024-07-01 12:00 UTC in summer";
  EXPECT_EQ(localTime(1704110400000)->hour, 13) << "2024-01-01 12:00 UTC in winter";
}

}  // namespace
