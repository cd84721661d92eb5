#include "platform/local_time.h"
#include "platform/win.h"

namespace {

// FILETIME counts 100 ns from 1601-01-01; this many lie before 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerMs = 10000;

}  // namespace

std::optional<LocalTime> localTime(std::int64_t unixMs) {
  const std::int64_t earliestMs = -kUnixEpochTicks / kTicksPerMs;
  if (unixMs < earliestMs || unixMs > (INT64_MAX - kUnixEpochTicks) / kTicksPerMs) return std::nullopt;
  const auto ticks = static_cast<std::uint64_t>(unixMs * kTicksPerMs + kUnixEpochTicks);
  const FILETIME utcFile{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc;
  SYSTEMTIME local;
  // The zone's rule for that date, not today's offset: a summer time stamp
  // read in winter still shows its summer hour.
  if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return std::nullopt;
  }
  return LocalTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}
