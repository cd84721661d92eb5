// The words, days and sizes of a search request, read one way for the
// page's requests, its query language and the command line: the name's
// mode, which time the dates bound, a day written YYYY-MM-DD and a size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class NameMode : unsigned char { contains, starts, exact, wildcard, regex };

struct NameModeWord {
  NameMode mode;
  std::string_view word;
};

// Every mode with its word, in the order the command line lists them.
inline constexpr NameModeWord kNameModes[] = {
    {NameMode::contains, "contains"}, {NameMode::starts, "starts"}, {NameMode::exact, "exact"},
    {NameMode::wildcard, "wildcard"}, {NameMode::regex, "regex"},
};

// The mode a word names, written exactly (case included); nullopt for any
// other word. The search takes nullopt as contains; the command line
// refuses it.
std::optional<NameMode> readNameMode(std::string_view word);

std::string_view nameModeWord(NameMode mode);

enum class DateField : unsigned char { modified, created };

// Exactly "created" bounds the time of creation; any other word, the empty
// one included, the time of the last change.
DateField readDateField(std::string_view word);

std::string_view dateFieldWord(DateField field);

struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
};

// A real day of the proleptic Gregorian calendar written YYYY-MM-DD with
// nothing around it; nullopt otherwise (2023-02-29, 2024-3-1, " 2024-03-01").
std::optional<Day> readDay(std::string_view text);

// The day it is now in the local time zone.
Day localToday();

// The same day written YYYY-MM-DD.
std::string dayText(const Day& day);

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar, and
// back; Monday is the day whose number plus 3 divides by 7.
std::int64_t dayNumber(const Day& day);
Day dayOfNumber(std::int64_t number);

// A number of bytes, with K, M or G (powers of 1024) after it and an
// optional B after those, in either case; a fraction ("1.5M") only with a
// unit, rounded to the nearest byte. nullopt when it is not one or does
// not fit.
std::optional<std::int64_t> readSize(std::string_view text);
