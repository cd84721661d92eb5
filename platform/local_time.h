// Instants shown as the user's wall-clock date and time, by the system's
// own time-zone rules (including the daylight-saving rule of that date).
#pragma once

#include <cstdint>
#include <optional>

struct LocalTime {
  int year = 0;    // four digits for the dates files carry
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59 (60 where the system keeps a leap second)
};

// The local date and time of a Unix instant in milliseconds, the
// milliseconds cut off (rounded down, also before 1970). nullopt when the
// system cannot show that instant (Windows: before 1601). Safe on any
// thread.
std::optional<LocalTime> localTime(std::int64_t unixMs);
