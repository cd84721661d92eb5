/*
 * Converts search terms between their text and their values: name modes, date fields, calendar
 * days and sizes. Malformed days and sizes give nullopt rather than a guess. Days also map to a
 * count from 1970-01-01 and back, and localToday takes that way back when the local time cannot be
 * had.
 */
#include "search/criteria_terms.h"

#include <chrono>
#include <limits>

#include "platform/local_time.h"

namespace {

// The number a run of decimal digits spells; -1 when any is not one.
int digits(std::string_view text) {
  // Callers pass at most four characters, so the sum cannot overflow.
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<NameMode> readNameMode(std::string_view word) {
  for (const NameModeWord& known : kNameModes) {
    if (known.word == word) return known.mode;
  }
  return std::nullopt;
}

std::string_view nameModeWord(NameMode mode) {
  for (const NameModeWord& known : kNameModes) {
    if (known.mode == mode) return known.word;
  }
  return {};
}

DateField readDateField(std::string_view word) {
  // Every word but "created" reads as modified, an empty or unknown one too.
  return word == dateFieldWord(DateField::created) ? DateField::created : DateField::modified;
}

std::string_view dateFieldWord(DateField field) {
  return field == DateField::created ? "created" : "modified";
}

// Checked here rather than left to mktime, which would quietly turn
// 2024-02-30 into March 1.
std::optional<Day> readDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const Day day{digits(text.substr(0, 4)), digits(text.substr(5, 2)), digits(text.substr(8, 2))};
  // The -1 of a part that is no number fails here, and the month is known to be in range before it
  // indexes the table below.
  if (day.year < 0 || day.month < 1 || day.month > 12 || day.day < 1) return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
  if (day.day > kMonthDays[day.month - 1] + (day.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return day;
}

std::string dayText(const Day& day) {
  std::string out(10, '-');
  const auto put = [&](size_t at, int value, int width) {
    // Digits are written from the right, so 7 in two places gives "07"; the dashes are left from
    // the fill.
    for (int i = width - 1; i >= 0; --i, value /= 10) out[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, day.year, 4);
  put(5, day.month, 2);
  put(8, day.day, 2);
  return out;
}

// After Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t dayNumber(const Day& day) {
  // Years are counted from March, which puts the leap day last: January 2024 belongs to 2023.
  const int y = day.month <= 2 ? day.year - 1 : day.year;
  // Division rounds towards zero, so negative years are shifted first: -1 falls in era -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (day.month > 2 ? day.month - 3 : day.month + 9) + 2) / 5 + day.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days; the last term makes 1970-01-01 day 0.
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

Day dayOfNumber(std::int64_t number) {
  number += 719468;
  const std::int64_t era = (number >= 0 ? number : number - 146096) / 146097;
  const auto dayOfEra = static_cast<int>(number - era * 146097);
  // The corrections take the leap days out before dividing: day 1460, the last of the first four
  // years, gives 1459 / 365 = 3, not 4.
  const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int mp = (5 * dayOfYear + 2) / 153;
  const int month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, dayOfYear - (153 * mp + 2) / 5 + 1};
}

std::optional<std::int64_t> readSize(std::string_view text) {
  // The B is optional, so "10K" and "10KB" are the same size.
  if (!text.empty() && (text.back() == 'B' || text.back() == 'b')) text.remove_suffix(1);
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: break;
    }
    if (shift != 0) text.remove_suffix(1);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Eighteen digits always fit in 64 bits. A fraction needs a unit: "1.5K" is taken, "1.5" is not.
  if (whole.empty() || whole.size() > 18 || (point != std::string_view::npos && (shift == 0 || fraction.empty())))
    return std::nullopt;
  std::int64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  const std::int64_t unit = std::int64_t{1} << shift;
  // Tested by division before multiplying, as the product itself could overflow.
  if (value > std::numeric_limits<std::int64_t>::max() / unit) return std::nullopt;
  std::int64_t bytes = value * unit;
  if (!fraction.empty()) {
    // Nine digits keep part * unit below 2^60 even for G.
    if (fraction.size() > 9) return std::nullopt;
    std::int64_t part = 0;
    std::int64_t scale = 1;
    for (const char c : fraction) {
      if (c < '0' || c > '9') return std::nullopt;
      part = part * 10 + (c - '0');
      scale *= 10;
    }
    // Rounded to the nearest byte: for "1.5K", (5 * 1024 + 5) / 10 = 512, which makes 1536 in all.
    const std::int64_t extra = (part * unit + scale / 2) / scale;
    if (bytes > std::numeric_limits<std::int64_t>::max() - extra) return std::nullopt;
    bytes += extra;
  }
  return bytes;
}

Day localToday() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::optional<LocalTime> local = localTime(now.count());
  // This fallback is the day in UTC, which near midnight can differ from the local one.
  if (!local) return dayOfNumber(now.count() / (24 * 60 * 60 * 1000));
  return {local->year, local->month, local->day};
}
