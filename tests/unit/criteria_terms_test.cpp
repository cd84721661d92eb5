/*
 * Checks the reading of search criteria from text: days, name-match modes and the choice of date
 * field. Days and modes are refused unless they are written exactly, while an unknown date field
 * falls back to modified.
 */
#include "search/criteria_terms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CriteriaTerms, DaysReadOnlyWhenRealAndWrittenInFull) {
  // 2000 is a leap year because 400 divides it; 1900, refused below, is not.
  const struct {
    const char* text;
    Day want;
  } taken[] = {
      {"2024-02-29", {2024, 2, 29}},  {"2000-02-29", {2000, 2, 29}},  {"0000-01-01", {0, 1, 1}},
      {"9999-12-31", {9999, 12, 31}}, {"1969-12-31", {1969, 12, 31}},
  };
  for (const auto& row : taken) {
    const std::optional<Day> day = readDay(row.text);
    ASSERT_TRUE(day) << row.text;
    EXPECT_EQ(day->year, row.want.year) << row.text;
    EXPECT_EQ(day->month, row.want.month) << row.text;
    EXPECT_EQ(day->day, row.want.day) << row.text;
  }
  // Kept as std::string so that the last row keeps its zero byte: it has the ten characters of a
  // proper day, but the tenth is no digit. "+024-03-10" also has the right length and fails on its
  // sign.
  const std::string refused[] = {
      "2023-02-29",
      "1900-02-29",
      "2024-02-30",
      "2024-04-31",
      "2024-13-01",
      "2024-00-10",
      "2024-03-00",
      "2024-3-10",
      "2024-03-1",
      "",
      " 2024-03-10",
      "2024-03-10 ",
      "2024-03-10T00:00",
      "2024/03/10",
      "+024-03-10",
      "2024-0a-10",
      std::string("2024-03-1\0", 10),
  };
  for (const std::string& text : refused) EXPECT_FALSE(readDay(text)) << text;
}

TEST(CriteriaTerms, ModeWordsAreReadExactly) {
  // Goes through the table itself, so a mode added there is checked in both directions without a
  // new row.
  for (const NameModeWord& known : kNameModes) {
    EXPECT_EQ(readNameMode(known.word), known.mode) << known.word;
    EXPECT_EQ(nameModeWord(known.mode), known.word) << known.word;
  }
  const std::string refused[] = {"Regex", "", " contains", "contains ", "glob", std::string("regex\0", 6)};
  for (const std::string& word : refused) EXPECT_FALSE(readNameMode(word)) << word;
}

TEST(CriteriaTerms, OnlyCreatedBoundsTheTimeOfCreation) {
  EXPECT_EQ(readDateField(dateFieldWord(DateField::created)), DateField::created);
  EXPECT_EQ(readDateField(dateFieldWord(DateField::modified)), DateField::modified);
  for (const char* word : {"created", "modified"}) EXPECT_EQ(dateFieldWord(readDateField(word)), word);
  // None of these is an error: anything but the exact word "created" reads as modified.
  for (const char* word : {"Created", "", "birth", "created "}) {
    EXPECT_EQ(readDateField(word), DateField::modified) << word;
  }
}

}  // namespace
