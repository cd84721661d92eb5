/*
 * Passes single lines of text to matchLine and checks the line number, the text to show and the
 * spans of the matches in it. The needle is folded before the call, with toLower, or with
 * toUnaccented when the accent flag is given, while the shown text keeps the line's own letters.
 * Long lines are cut to 300 code points around the first match, with an ellipsis at each cut end.
 */
#include "files/matches.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/accent_fold.h"
#include "platform/unicode.h"

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Three bytes but one code point, so it moves the start of a match behind it by one.
const std::string kDots = "\xE2\x80\xA6";

// A line, the text asked for in it, and what is shown with the matches marked.
struct LineRow {
  const char* name;
  std::string line;
  std::string text;  // as the request gives it
  std::string shown;
  // Start and length, both in code points of `shown`, not in bytes or places in `line`. With 400
  // letters on either side of "key", 100 are kept before it, so the match starts at 1 + 100 = 101,
  // and 197 follow to make up 300.
  Spans at;
};

TEST(MatchLine, MarksEveryMatchInCodePointsOfTheShownLine) {
  const std::string b400(400, 'b');
  const LineRow rows[] = {
      {"several matches, case ignored", "Foo foo FOO", "foo", "Foo foo FOO", {{0, 3}, {4, 3}, {8, 3}}},
      {"matches do not overlap", "aaaa", "aa", "aaaa", {{0, 2}, {2, 2}}},
      {"multi-byte characters before the match", "Ärger über Öl", "öl", "Ärger über Öl", {{11, 2}}},
      {"non-ASCII text ignoring case", "ÄRGER", "ärger", "ÄRGER", {{0, 5}}},
      {"invalid bytes show as U+FFFD and count one each", "\xFF\xFEkey", "key", "\uFFFD\uFFFDkey", {{2, 3}}},
      {"long line cut after the match", "key" + b400, "KEY", "key" + std::string(297, 'b') + kDots, {{0, 3}}},
      {"matches past the shown part are not listed",
       "key" + b400 + "key" + b400,
       "key",
       "key" + std::string(297, 'b') + kDots,
       {{0, 3}}},
      {"long line cut on both sides, lead-in kept",
       b400 + "key" + b400,
       "key",
       kDots + std::string(100, 'b') + "key" + std::string(197, 'b') + kDots,
       {{101, 3}}},
      {"match at the end keeps the last 300",
       b400 + "key",
       "key",
       kDots + std::string(297, 'b') + "key",
       {{298, 3}}},
      {"a match cut by the window shows its visible part",
       "xy" + std::string(297, 'a') + "xy" + b400,
       "xy",
       "xy" + std::string(297, 'a') + "x" + kDots,
       {{0, 2}, {299, 1}}},
      {"multi-byte characters in a cut line",
       "é" + b400 + "ké",
       "KÉ",
       kDots + std::string(298, 'b') + "ké",
       {{299, 2}}},
  };
  for (const LineRow& row : rows) {
    const std::optional<MatchLine> got = matchLine(7, row.line, toLower(row.text));
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(got->number, 7) << row.name;
    EXPECT_EQ(got->text, row.shown) << row.name;
    EXPECT_EQ(got->at, row.at) << row.name;
  }
}

// Ignoring accents, the spans are code points of the shown original: a
// decomposed letter's marks belong to the match that holds the letter, a
// mark before a match's first letter does not.
TEST(MatchLine, AccentsIgnoredMarkTheOriginalLetters) {
  const std::string b400(400, 'b');
  const LineRow rows[] = {
      {"precomposed", "La Réunion, REUNION", "reunion", "La Réunion, REUNION", {{3, 7}, {12, 7}}},
      {"decomposed letters take their marks", "Re\u0301union x", "réunion", "Re\u0301union x", {{0, 8}}},
      {"marks after the last letter", "jo\u0301ga\u0308\u0301!", "JOGA", "jo\u0301ga\u0308\u0301!", {{0, 7}}},
      {"mark before the first letter stays out", "e\u0301union", "union", "e\u0301union", {{2, 5}}},
      {"stacked marks", "Tiê\u0301ng Việt", "tieng viet", "Tiê\u0301ng Việt", {{0, 11}}},
      {"Greek tonos", "Άθήνα", "αθηνα", "Άθήνα", {{0, 5}}},
      {"sharp s is no ss", "Straße strasse", "STRASSE", "Straße strasse", {{7, 7}}},
      {"cut line counts original code points",
       b400 + "e\u0301te\u0301",
       "ETE",
       kDots + std::string(295, 'b') + "e\u0301te\u0301",
       {{296, 5}}},
  };
  for (const LineRow& row : rows) {
    // The needle's folding and the flag have to agree. In the cut row the match is two letters
    // with their marks and a plain one, 5 code points, which leaves 295 letters before it: the
    // start is 1 + 295 = 296.
    const std::optional<MatchLine> got = matchLine(3, row.line, toUnaccented(row.text, true), true);
    ASSERT_TRUE(got) << row.name;
    EXPECT_EQ(got->text, row.shown) << row.name;
    EXPECT_EQ(got->at, row.at) << row.name;
  }
  EXPECT_FALSE(matchLine(1, "La Réunion", "reunion")) << "accents kept without the flag";
}

TEST(MatchLine, NoLineWithoutAMatch) {
  EXPECT_FALSE(matchLine(1, "hello", "world"));
  // An empty needle gives no line at all, rather than a match at every position.
  EXPECT_FALSE(matchLine(1, "hello", ""));
  EXPECT_FALSE(matchLine(1, "", "a"));
  EXPECT_FALSE(matchLine(1, "STRASSE", "straße")) << "no full case folding";
}

}  // namespace
