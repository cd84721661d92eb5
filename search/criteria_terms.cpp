/*
 * Turns the words of a search request into enum values and back, and checks a written day. Both
 * mode lookups scan the one table kNameModes, so a row there serves both directions. readDay cuts
 * its text into digit groups, and a group that fails comes back as -1, which the range checks then
 * refuse.
 */
#include "search/criteria_terms.h"

namespace {

// The number a run of decimal digits spells; -1 when any is not one.
int digits(std::string_view text) {
  // Four digits at most come in from readDay, so n cannot overflow.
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
  // Must precede the table lookup below, which uses month - 1 as index.
  if (day.year < 0 || day.month < 1 || day.month > 12 || day.day < 1) return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (day.year % 4 == 0 && day.year % 100 != 0) || day.year % 400 == 0;
  if (day.day > kMonthDays[day.month - 1] + (day.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return day;
}
