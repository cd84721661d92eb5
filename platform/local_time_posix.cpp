/*
 * Converts a Unix instant to local date and time fields with localtime_r.
 */
#include "platform/local_time.h"

#include <ctime>

std::optional<LocalTime> localTime(std::int64_t unixMs) {
  // Division truncates toward zero: -1500 ms gives -1, corrected to -2.
  const std::int64_t seconds = unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0);
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (!localtime_r(&t, &parts)) return std::nullopt;
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}
