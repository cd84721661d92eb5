/*
 * Builds matchers from search criteria and checks their answers on names, file types, sizes,
 * dates, path exclusions and content text. Most tests are tables: a row gives criteria, an input
 * and the expected answer, and a loop passes the criteria to newMatcher, asserts that a matcher
 * came back and asks it one question. The name, the type with size and date, and the exclusion are
 * separate questions, so a row for one of them says nothing about the others. Times are
 * milliseconds since 1970, and the tests on dates compare the matcher's bounds with local
 * midnights worked out apart from it.
 */
#include "search/matcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

constexpr std::int64_t kHourMs = 60 * 60 * 1000;
// A fixed 24 hours, not a calendar day: the upper date bound lies this far after midnight even
// where the clocks change in between.
constexpr std::int64_t kDayMs = 24 * kHourMs;

// The times default to 0, the start of 1970, so rows about names or sizes can leave them out. Date
// rows give them in the order modified, created.
FileInfo file(std::int64_t size, std::int64_t modifiedMs = 0, std::int64_t createdMs = 0) {
  FileInfo info;
  info.isRegular = true;
  info.size = size;
  info.modifiedMs = modifiedMs;
  info.createdMs = createdMs;
  return info;
}

// Both times get the same value, so the answer for a folder does not depend on which date field is
// read. The size stays at FileInfo's default.
FileInfo folder(std::int64_t modifiedMs = 0) {
  FileInfo info;
  info.isDir = true;
  info.modifiedMs = modifiedMs;
  info.createdMs = modifiedMs;
  return info;
}

// Local midnight as the C library sees it, independent of the zone the
// tests run in.
std::int64_t localMidnightMs(int y, int m, int d) {
  // Zeroed so that hour, minute and second are 0, which makes mktime answer for midnight. The year
  // counts from 1900 and the month from 0: 2024-03-10 goes in as 124, 2 and 10.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // A negative value lets mktime find out whether summer time holds on that date; 0 would claim
  // standard time and put midnights in summer an hour off.
  tm.tm_isdst = -1;
  // Widened before the multiplication, so the product is computed in 64 bits even where time_t is
  // narrower.
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

// A regex may match anywhere in the name, while a wildcard has to cover all of it: "port" finds
// "report.pdf" as a regex, but the wildcard "*.pdf" refuses "a.pdf.bak". A byte that is not UTF-8
// counts as one U+FFFD, so in contains mode the pattern \xFF finds \xFE, both having become the
// same character.
TEST(MatcherName, EveryMode) {
  struct Row {
    const char* name;
    // Blanks alone set no test, and U+00A0 counts as a blank: taken as a regex, space, U+00A0,
    // space would have to occur in "anything" and fail. A regex with other text keeps its outer
    // spaces as part of the expression, so " a+ " refuses "xa"; wildcard and starts trim them.
    const char* pattern;
    // An unknown mode such as "fuzzy", or an empty one, acts as contains and gives no error.
    // Contains splits the pattern at blanks, U+3000 and U+00A0 included, and looks for each word
    // by itself, in any order. Words may overlap: "aba bab" passes on "abab", with "aba" found at
    // 0 and "bab" at 1.
    const char* mode;
    bool matchCase;
    // Exact mode accepts the whole name or the name without its last extension. "archive.tar"
    // therefore matches "archive.tar.gz", but "report" does not match "report.tar.gz", which only
    // shrinks to "report.tar". A slash or backslash after the dot means there is no extension to
    // drop, so "dir" does not match "dir.d/file".
    std::string candidate;
    bool want;
  } rows[] = {
      {"empty name passes contains", "", "contains", false, "anything", true},
      {"blank name passes regex without compiling", " \xC2\xA0 ", "regex", false, "anything", true},
      {"blank name passes wildcard", " \t", "wildcard", true, "x", true},

      {"regex keeps its spaces: no match", " a+ ", "regex", false, "xa", false},
      {"regex keeps its spaces: match", " a+ ", "regex", false, "x aa y", true},
      {"regex ignores case with (?i)", "^IMG", "regex", false, "img_001.jpg", true},
      {"regex respects case", "^IMG", "regex", true, "img_001.jpg", false},
      {"regex searches anywhere", "port", "regex", true, "report.pdf", true},
      {"regex folds non-ASCII case", "^\xC3\xA9t\xC3\xA9$", "regex", false, "\xC3\x89T\xC3\x89", true},
      {"regex dot is one code point", "^caf.$", "regex", true, "caf\xC3\xA9", true},
      {"regex dot skips a line break", "^a.b$", "regex", true, "a\nb", false},

      {"wildcard suffix", "*.pdf", "wildcard", false, "a.pdf", true},
      {"wildcard ignores case", "*.pdf", "wildcard", false, "A.PDF", true},
      {"wildcard respects case", "*.pdf", "wildcard", true, "A.PDF", false},
      {"wildcard is anchored at the end", "*.pdf", "wildcard", false, "a.pdf.bak", false},
      {"wildcard is anchored at the start", "pdf*", "wildcard", false, "a.pdf", false},
      {"wildcard ? is one character", "IMG_??", "wildcard", true, "IMG_12", true},
      {"wildcard ? not two", "IMG_??", "wildcard", true, "IMG_123", false},
      {"wildcard whole name only", "IMG_??", "wildcard", true, "IMG_12.jpg", false},
      {"wildcard ? is one code point", "?.txt", "wildcard", true, "\xC3\xA9.txt", true},
      {"wildcard * matches nothing", "a*b", "wildcard", true, "ab", true},
      {"wildcard is trimmed", "  *.pdf \t", "wildcard", false, "a.pdf", true},
      {"wildcard metacharacters are literal", "a+b(1).txt", "wildcard", true, "a+b(1).txt", true},
      {"wildcard + is not repetition", "a+b(1).txt", "wildcard", true, "aab1.txt", false},
      {"wildcard brackets are literal", "[ab].txt", "wildcard", true, "a.txt", false},
      {"wildcard brackets match themselves", "[ab].txt", "wildcard", true, "[ab].txt", true},
      {"wildcard backslash is literal", "a\\*", "wildcard", true, "a\\xyz", true},
      {"wildcard dollar and caret are literal", "^a$", "wildcard", true, "^a$", true},
      {"wildcard * spans bytes that are not UTF-8", "*.txt", "wildcard", true, "caf\xE9.txt", true},
      {"wildcard ? counts such a byte once", "caf?.txt", "wildcard", true, "caf\xE9.txt", true},
      {"regex sees such a byte as U+FFFD", "\xEF\xBF\xBD", "regex", true, "a\xFF", true},

      {"starts ignoring case", "Rep", "starts", false, "report.doc", true},
      {"starts ignoring case, upper candidate", "Rep", "starts", false, "REPORT", true},
      {"starts respecting case", "Rep", "starts", true, "report.doc", false},
      {"starts only at the start", "Rep", "starts", true, "Xrep", false},
      {"starts trims the name", " Rep ", "starts", true, "Report", true},

      {"exact whole name", "report", "exact", false, "report", true},
      {"exact without extension", "report", "exact", false, "report.pdf", true},
      {"exact ignoring case", "report", "exact", false, "REPORT.PDF", true},
      {"exact drops only the last extension", "report", "exact", false, "report.tar.gz", false},
      {"exact with an inner dot", "archive.tar", "exact", false, "archive.tar.gz", true},
      {"exact respecting case", "Report", "exact", true, "report.pdf", false},
      {"exact leading-dot name reduces to empty", "profile", "exact", false, ".profile", false},
      {"exact stops at a backslash", "dir", "exact", true, "dir.d\\file", false},
      {"exact stops at a slash", "dir", "exact", true, "dir.d/file", false},
      {"exact prefix is not enough", "rep", "exact", false, "report", false},

      {"contains every word in any order", "big report", "contains", false, "Report_big_2020.pdf", true},
      {"contains needs every word", "big report", "contains", false, "report.pdf", false},
      {"contains blank name", "  ", "contains", true, "x", true},
      {"contains splits at Unicode spaces", "big\u3000report\u00A02020", "contains", false, "2020-report-big",
       true},
      {"contains words may overlap", "aba bab", "contains", true, "abab", true},
      {"contains respects case", "Big", "contains", true, "big.txt", false},
      {"contains lower-cases non-ASCII", "\xC3\x84RGER", "contains", false, "\xC3\xA4rger.txt", true},
      {"contains sees bad bytes as U+FFFD", "\xFF", "contains", false, "a\xFE-b", true},
      {"unknown mode acts as contains", "big report", "fuzzy", false, "report big", true},
      {"empty mode acts as contains", "port", "", false, "REPORT", true},
  };
  for (const Row& row : rows) {
    Criteria c{.Name = row.pattern, .NameMode = row.mode, .MatchCase = row.matchCase};
    const MatcherOrError built = newMatcher(c);
    // The next line dereferences the matcher, so this has to be an ASSERT. It leaves the whole
    // test, and the rows after a failing one are not run.
    ASSERT_TRUE(built.matcher) << row.name << ": " << built.error;
    EXPECT_EQ(built.matcher->matchName(row.candidate), row.want) << row.name;
  }
}

// A request without the key compares accents as before; "accents": false
// compares every mode's names without them, case still as asked.
TEST(MatcherName, AccentsIgnoredOnlyWhenAsked) {
  // Holds two answers for the same pattern and candidate. They differ where folding accents
  // matters and agree where it must change nothing, as for CJK text.
  struct Row {
    const char* name;
    const char* pattern;
    const char* mode;
    bool matchCase;
    // Folding must not leave Hangul syllables in pieces. U+D55C decomposes to U+1112 U+1161
    // U+11AB, and U+D558 to the first two of these, so a search on the pieces would find the
    // second syllable inside the first. The row for that pair expects false both ways.
    std::string candidate;
    // True here means that ignoring case is enough: U+0130 already matches the "i" of "istanbul"
    // with accents kept. Sharp s is false in both columns, because it is a letter of its own and
    // not an accented "ss".
    bool exact;     // with accents
    bool ignoring;  // without them
  } rows[] = {
      {"contains, French", "reunion", "contains", false, "R\u00E9union 2024.txt", false, true},
      {"contains, accented text finds plain", "r\u00E9union", "contains", false, "REUNION.txt", false, true},
      {"contains, Spanish capitals", "JOGA", "contains", false, "j\u00F3ga.pdf", false, true},
      {"contains, decomposed name on disk", "r\u00E9union", "contains", false, "Re\u0301union.txt", false,
       true},
      {"contains, words", "uber arger", "contains", false, "\u00C4rger \u00FCber alles", false, true},
      {"starts, Czech", "prilis", "starts", false, "P\u0159\u00EDli\u0161.txt", false, true},
      {"exact, Vietnamese", "tieng viet", "exact", false, "Ti\u1EBFng Vi\u1EC7t.txt", false, true},
      {"wildcard, Greek tonos", "\u03B1\u03B8\u03B7\u03BD\u03B1*", "wildcard", false,
       "\u0386\u03B8\u03AE\u03BD\u03B1.jpg", false, true},
      {"regex, accented expression", "^r\u00E9u", "regex", false, "Reunion.txt", false, true},
      {"case kept, accents ignored", "Reunion", "contains", true, "R\u00E9union.txt", false, true},
      {"case kept, other case", "Reunion", "contains", true, "r\u00E9union.txt", false, false},
      {"regex case kept", "^Reu", "regex", true, "R\u00E9union", false, true},
      {"sharp s is no ss", "strasse", "contains", false, "Stra\u00DFe.txt", false, false},
      {"dotted capital I", "istanbul", "contains", false, "\u0130stanbul.txt", true, true},
      {"Hangul unchanged", "\uD55C\uAD6D", "contains", false, "\uD55C\uAD6D\uC5B4.txt", true, true},
      {"Hangul syllable is no part of another", "\uD558", "contains", false, "\uD55C\uAD6D", false, false},
      {"CJK unchanged", "\u6771\u4EAC", "contains", false, "\u6771\u4EAC.png", true, true},
      {"bad bytes still U+FFFD", "\xFF", "contains", false, "a\xFE-b", true, true},
  };
  for (const Row& row : rows) {
    for (const bool accents : {true, false}) {
      const MatcherOrError built = newMatcher(
          {.Name = row.pattern, .NameMode = row.mode, .MatchCase = row.matchCase, .Accents = accents});
      ASSERT_TRUE(built.matcher) << row.name << ": " << built.error;
      EXPECT_EQ(built.matcher->matchName(row.candidate), accents ? row.exact : row.ignoring)
          << row.name << (accents ? ", accents kept" : ", accents ignored");
    }
  }
}

// A message is a fixed opening, a reason and the offending part between backquotes. That part can
// be the whole expression, as for "ab(", or just the piece at fault, as "**" out of "a**"; for a
// trailing backslash it is empty.
TEST(MatcherName, RegexErrorsNameReasonAndPart) {
  struct Row {
    const char* pattern;
    // "(" is tried with both values and must give the same text, so whatever makes an expression
    // ignore case may not show up in the message the user reads.
    bool matchCase;
    std::string want;
  } rows[] = {
      {"(", false, "error parsing regexp: missing closing ): `(`"},
      {"ab(", false, "error parsing regexp: missing closing ): `ab(`"},
      {"(", true, "error parsing regexp: missing closing ): `(`"},
      {"a)", true, "error parsing regexp: unexpected ): `a)`"},
      {"[a", true, "error parsing regexp: missing closing ]: `[a`"},
      {"a**", false, "error parsing regexp: invalid nested repetition operator: `**`"},
      {"*a", false, "error parsing regexp: missing argument to repetition operator: `*`"},
      {"a\\q", true, "error parsing regexp: invalid escape sequence: `\\q`"},
      {"[z-a]", true, "error parsing regexp: invalid character class range: `z-a`"},
      {"\\p{Nope}", true, "error parsing regexp: invalid character class range: `\\p{Nope}`"},
      {"a{1001}", true, "error parsing regexp: invalid repeat count: `{1001}`"},
      {"(?=a)", true, "error parsing regexp: invalid or unsupported Perl syntax: `(?=`"},
      {"a\\", true, "error parsing regexp: trailing backslash at end of expression: ``"},
      {"(?P<>a)", true, "error parsing regexp: invalid named capture: `(?P<>`"},
      {"a\xFF", false, "error parsing regexp: invalid UTF-8: `a\xFF`"},
  };
  for (const Row& row : rows) {
    const MatcherOrError built =
        newMatcher({.Name = row.pattern, .NameMode = "regex", .MatchCase = row.matchCase});
    // An EXPECT is enough, since the error text can be compared whether or not a matcher was
    // built, and the remaining rows still run.
    EXPECT_FALSE(built.matcher) << row.pattern;
    EXPECT_EQ(built.error, row.want) << row.pattern;
  }
}

// The other modes take special characters literally, apart from the wildcard's own, so text that
// is broken as a regex must still build a matcher and find itself.
TEST(MatcherName, OnlyRegexModeCanFail) {
  for (const char* mode : {"wildcard", "contains", "starts", "exact"}) {
    // Six of these seven also stand among the regex errors above. None holds a dot or a blank, so
    // exact mode has no extension to drop and nothing is trimmed. In wildcard mode a star also
    // matches a star, as it stands for any run of characters.
    for (const char* name : {"(", "a)", "[a", "a**", "a\\", "*", "a\xFF"}) {
      const MatcherOrError built = newMatcher({.Name = name, .NameMode = mode});
      ASSERT_TRUE(built.matcher) << mode << " " << name << ": " << built.error;
      EXPECT_TRUE(built.matcher->matchName(name)) << mode << " matches its own text " << name;
    }
  }
}

// A folder passes only if Folders is set, and even then an extension list, a minimum size above 0
// or a content text rules it out. A maximum size alone, a minimum of -5, or a list holding just "
// " and "." does not, because none of these sets a test that counts against folders.
TEST(MatcherMeta, FoldersTypesAndSizes) {
  // Entries are trimmed, lose one leading dot and are compared without case: ".PDF" stands for pdf
  // and " doc " for doc. The empty entry must not let files without an extension pass. "..x" keeps
  // one dot as ".x", which can never equal an extension, since that starts after the last dot:
  // "c..x" has just "x".
  const std::vector<std::string> exts = {".PDF", " doc ", "", "..x"};
  struct Row {
    const char* name;
    Criteria c;
    // Read for its extension only: with the Name "zzz" the entry "a.pdf" still passes, so a caller
    // has to ask matchName as well. The extension is what follows the last dot, which makes
    // ".bashrc" a file of type bashrc and keeps "tar.gz" in the list from matching
    // "archive.tar.gz".
    const char* entry;
    // Both size bounds are inclusive: with 100 and 100, sizes 99 and 101 fail and 100 passes. A
    // bound of 0 or less is no bound, so a maximum of 0 lets INT64_MAX through and cannot be used
    // to ask for empty files.
    FileInfo info;
    bool want;
  } rows[] = {
      {"file with no tests", {}, "a", file(5), true},
      {"the name is matchName's to test", {.Name = "zzz"}, "a.pdf", file(5), true},

      {"folder hidden without Folders", {}, "docs", folder(), false},
      {"folder with Folders", {.Folders = true}, "docs", folder(), true},
      {"a folder's name is matchName's to test", {.Name = "x", .Folders = true}, "docs", folder(), true},
      {"folder hidden by an extension list", {.Exts = {"pdf"}, .Folders = true}, "docs.pdf", folder(), false},
      {"folder hidden by a minimum size", {.MinSize = 1, .Folders = true}, "docs", folder(), false},
      {"folder hidden by content", {.Folders = true, .Content = "x"}, "docs", folder(), false},
      {"folder kept with a maximum size alone", {.MaxSize = 10, .Folders = true}, "docs", folder(), true},
      {"folder kept with a negative minimum", {.MinSize = -5, .Folders = true}, "docs", folder(), true},
      {"folder kept with an extension list of blanks",
       {.Exts = {" ", "."}, .Folders = true},
       "d",
       folder(),
       true},

      {"extension in the list", {.Exts = exts}, "a.pdf", file(1), true},
      {"extension in any case", {.Exts = exts}, "b.DOC", file(1), true},
      {"extension trimmed in the list", {.Exts = exts}, "b.doc", file(1), true},
      {"extension not in the list", {.Exts = exts}, "c.txt", file(1), false},
      {"double dot keeps one dot and never matches", {.Exts = exts}, "c..x", file(1), false},
      {"the last extension counts", {.Exts = exts}, "a.pdf.bak", file(1), false},
      {"no extension never passes", {.Exts = exts}, "pdf", file(1), false},
      {"trailing dot is an empty extension", {.Exts = exts}, "pdf.", file(1), false},
      {"leading-dot name has an extension", {.Exts = {"bashrc"}}, ".bashrc", file(1), true},
      {"only the last extension: gz", {.Exts = {"gz"}}, "archive.tar.gz", file(1), true},
      {"only the last extension: not tar.gz", {.Exts = {"tar.gz"}}, "archive.tar.gz", file(1), false},
      {"non-ASCII extension in any case",
       {.Exts = {".\xC3\x89T\xC3\x89"}},
       "a.\xC3\xA9t\xC3\xA9",
       file(1),
       true},

      {"minimum is inclusive", {.MinSize = 100, .MaxSize = 100}, "a", file(100), true},
      {"below the minimum", {.MinSize = 100, .MaxSize = 100}, "a", file(99), false},
      {"above the maximum", {.MinSize = 100, .MaxSize = 100}, "a", file(101), false},
      {"zero bounds are no bounds", {.MinSize = 0, .MaxSize = 0}, "a", file(INT64_MAX), true},
      {"negative bounds are no bounds", {.MinSize = -1, .MaxSize = -1}, "a", file(0), true},
      {"empty file below a minimum of one", {.MinSize = 1}, "a", file(0), false},
  };
  for (const Row& row : rows) {
    const MatcherOrError built = newMatcher(row.c);
    ASSERT_TRUE(built.matcher) << row.name;
    EXPECT_EQ(built.matcher->matchTypeSizeDate(row.entry, row.info), row.want) << row.name;
  }
}

// The bounds form a half-open range: from local midnight of From, included, to 24 hours after
// local midnight of To, excluded. With both set to 2024-03-10, day and day + kDayMs - 1 lie
// inside, day - 1 and day + kDayMs outside.
TEST(MatcherMeta, DateBounds) {
  const std::int64_t day = localMidnightMs(2024, 3, 10);
  const std::int64_t leapDay = localMidnightMs(2024, 2, 29);
  // About a century before 1970. A From in 2023 or 2024 that was taken as a bound would refuse
  // this time, so a row that passes with it shows that the date was ignored.
  const std::int64_t farPast = -100 * 365 * kDayMs;
  // Late in 2169, the counterpart for To: it passes only if the unreadable date 2024-02-30 sets no
  // upper bound.
  const std::int64_t farFuture = 200 * 365 * kDayMs;
  struct Row {
    const char* name;
    // A date counts only as four digits, two digits and two digits joined by hyphens, with nothing
    // around it, and only if the calendar has that day. Anything else sets no bound and is not an
    // error: newMatcher still has to return a matcher for it.
    Criteria c;
    // In the DateField rows the two times lie one millisecond apart on either side of the bound,
    // so the answer tells which one was read. "Created" with a capital is not recognised and falls
    // back to the modified time.
    FileInfo info;
    bool want;
  } rows[] = {
      {"no bounds reads no time", {}, file(1, INT64_MIN, INT64_MIN), true},
      {"from midnight inclusive", {.From = "2024-03-10"}, file(1, day), true},
      {"just before from", {.From = "2024-03-10"}, file(1, day - 1), false},
      {"to includes its whole day", {.To = "2024-03-10"}, file(1, day + kDayMs - 1), true},
      {"to ends 24 hours later", {.To = "2024-03-10"}, file(1, day + kDayMs), false},
      {"one-day range start", {.From = "2024-03-10", .To = "2024-03-10"}, file(1, day), true},
      {"one-day range before", {.From = "2024-03-10", .To = "2024-03-10"}, file(1, day - 1), false},
      {"one-day range end", {.From = "2024-03-10", .To = "2024-03-10"}, file(1, day + kDayMs), false},
      {"leap day is a date", {.From = "2024-02-29"}, file(1, leapDay - 1), false},
      {"folders are bounded too", {.From = "2024-03-10", .Folders = true}, folder(day - 1), false},

      {"modified time by default", {.From = "2024-03-10"}, file(1, day, day - 1), true},
      {"created time when asked",
       {.DateField = "created", .From = "2024-03-10"},
       file(1, day, day - 1),
       false},
      {"created time passes", {.DateField = "created", .From = "2024-03-10"}, file(1, day - 1, day), true},
      {"only exactly created", {.DateField = "Created", .From = "2024-03-10"}, file(1, day, day - 1), true},

      {"one-digit month is no bound", {.From = "2024-3-10"}, file(1, farPast), true},
      {"one-digit day is no bound", {.From = "2024-03-1"}, file(1, farPast), true},
      {"February 30 is no bound", {.From = "2024-02-30"}, file(1, farPast), true},
      {"February 29 of a common year is no bound", {.From = "2023-02-29"}, file(1, farPast), true},
      {"month 13 is no bound", {.From = "2024-13-01"}, file(1, farPast), true},
      {"month 0 is no bound", {.From = "2024-00-10"}, file(1, farPast), true},
      {"day 0 is no bound", {.From = "2024-03-00"}, file(1, farPast), true},
      {"empty is no bound", {.From = ""}, file(1, farPast), true},
      {"text after the date is no bound", {.From = "2024-03-10T00:00"}, file(1, farPast), true},
      {"spaces around are no bound", {.From = " 2024-03-10"}, file(1, farPast), true},
      {"other separators are no bound", {.From = "2024/03/10"}, file(1, farPast), true},
      {"signs are no bound", {.From = "+024-03-10"}, file(1, farPast), true},
      {"unreadable to is no bound", {.To = "2024-02-30"}, file(1, farFuture), true},
  };
  for (const Row& row : rows) {
    const MatcherOrError built = newMatcher(row.c);
    ASSERT_TRUE(built.matcher) << row.name;
    EXPECT_EQ(built.matcher->matchTypeSizeDate("a", row.info), row.want) << row.name;
  }
}

// Outside the years the Windows C runtime's mktime covers, a date still
// bounds the search, within a zone offset of its UTC midnight.
TEST(MatcherMeta, DatesFarFrom1970StillBound) {
  struct Row {
    const char* date;
    // Days from 1970-01-01 to the date, times the length of a day. For 1960-06-15 that is 200 days
    // to the end of 1960 and 3287 for 1961 to 1969, together 3487 before the epoch.
    std::int64_t utcMidnightMs;
  } rows[] = {
      {"1960-06-15", -3487 * kDayMs},
      {"1969-12-31", -kDayMs},
      {"3001-01-01", 376565 * kDayMs},
  };
  for (const Row& row : rows) {
    // The same date on both sides leaves a window of a single day, so a lost lower or upper bound
    // would show.
    const MatcherOrError built = newMatcher({.From = row.date, .To = row.date});
    ASSERT_TRUE(built.matcher) << row.date;
    const Matcher& m = *built.matcher;
    // Zones run at most 14 hours ahead of UTC, so local midnight comes no earlier than 14 hours
    // before UTC midnight, and this time is before the window in all of them.
    EXPECT_FALSE(m.matchTypeSizeDate("a", file(1, row.utcMidnightMs - 15 * kHourMs))) << row.date;
    EXPECT_TRUE(m.matchTypeSizeDate("a", file(1, row.utcMidnightMs + 15 * kHourMs))) << row.date;
    // Zones run at most 12 hours behind UTC, so the window ends no later than 24 + 12 = 36 hours
    // after UTC midnight; this time is 39 hours after it.
    EXPECT_FALSE(m.matchTypeSizeDate("a", file(1, row.utcMidnightMs + kDayMs + 15 * kHourMs))) << row.date;
  }
}

#ifndef _WIN32
// Midnight follows the zone's summer time, and the upper bound is 24
// elapsed hours after it, not the next midnight: on the day summer time
// starts it lies one hour past that.
TEST(MatcherMeta, DatesInAZoneWithSummerTime) {
  // Without the zone's data the C library cannot apply its summer time rules, and the fixed times
  // below would not hold.
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone data";
  const char* old = std::getenv("TZ");
  const bool hadTz = old != nullptr;
  // Copied before setenv, which may invalidate the pointer getenv returned. hadTz is kept apart
  // because an unset TZ and an empty one are different states, and each has to be put back as it
  // was.
  const std::string saved = hadTz ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();

  // Both matchers are built while Berlin's time is in force but questioned after the old zone is
  // back. The bounds therefore have to be worked out in newMatcher, not at the time of the
  // question.
  const MatcherOrError built = newMatcher({.From = "2024-03-31", .To = "2024-03-31"});
  const MatcherOrError summer = newMatcher({.From = "2024-07-15"});

  // The zone is put back before the first ASSERT, since a failing one returns at once and would
  // leave Berlin's time to the tests that run later in this process.
  if (hadTz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  ASSERT_TRUE(built.matcher);
  const std::int64_t midnight = 1711839600000;      // 2024-03-31 00:00 +01:00
  // Just 23 hours after midnight, because the clocks skip an hour that day: 82800000 ms instead of
  // 86400000.
  const std::int64_t nextMidnight = 1711922400000;  // 2024-04-01 00:00 +02:00
  const std::int64_t bound = midnight + kDayMs;     // 2024-04-01 01:00 +02:00
  EXPECT_FALSE(built.matcher->matchTypeSizeDate("a", file(1, midnight - 1)));
  EXPECT_TRUE(built.matcher->matchTypeSizeDate("a", file(1, midnight)));
  // Fails if the upper bound is ever changed to the next local midnight, as this time would then
  // be the first one outside.
  EXPECT_TRUE(built.matcher->matchTypeSizeDate("a", file(1, nextMidnight)));
  EXPECT_TRUE(built.matcher->matchTypeSizeDate("a", file(1, bound - 1)));
  EXPECT_FALSE(built.matcher->matchTypeSizeDate("a", file(1, bound)));

  ASSERT_TRUE(summer.matcher);
  // With the winter offset of +01:00 this midnight would be 1720998000000, an hour later, and the
  // second check below would fail.
  const std::int64_t summerMidnight = 1720994400000;  // 2024-07-15 00:00 +02:00
  EXPECT_FALSE(summer.matcher->matchTypeSizeDate("a", file(1, summerMidnight - 1)));
  EXPECT_TRUE(summer.matcher->matchTypeSizeDate("a", file(1, summerMidnight)));
}
#endif

// A fragment is looked for as plain text across the whole path, not compared with whole folder
// names: ".git" also excludes "/src/.github/workflows".
TEST(MatcherExclude, FragmentsAnywhereInThePathIgnoringCase) {
  struct Row {
    const char* name;
    // Split at commas, with each piece trimmed and empty pieces dropped: "Temp, node_modules ,,"
    // leaves two fragments. An empty one must not survive, since it is contained in every path and
    // would exclude them all.
    const char* exclude;
    const char* path;
    // True means the path is left out of the search, the reverse of the other tables, where true
    // lets an entry through.
    bool want;
  } rows[] = {
      {"nothing to exclude", "", "C:\\Temp\\a", false},
      {"only blanks and commas", " , ,,", "C:\\Temp\\a", false},
      {"folder fragment in any case", "Temp, node_modules ,,", "C:\\Users\\me\\AppData\\Local\\TEMP\\a.txt",
       true},
      {"second fragment trimmed", "Temp, node_modules ,,", "/home/me/proj/Node_Modules/x", true},
      {"neither fragment", "Temp, node_modules ,,", "C:\\tmp\\modules\\a", false},
      {"fragment inside a longer name", ".git", "/src/.github/workflows", true},
      {"fragment in the entry's own name", "secret", "/a/b/My-Secret.txt", true},
      {"spaces inside a fragment are kept", "my docs", "C:\\My Docs\\a", true},
      {"spaces inside a fragment are needed", "my docs", "C:\\MyDocs\\a", false},
      {"non-ASCII fragment in any case", "\xC3\x84RGER", "/x/\xC3\xA4rger/y", true},
  };
  for (const Row& row : rows) {
    const MatcherOrError built = newMatcher({.Exclude = row.exclude});
    ASSERT_TRUE(built.matcher) << row.name;
    EXPECT_EQ(built.matcher->excluded(row.path), row.want) << row.name;
  }
}

// Unlike a name, the content text keeps its outer blanks, as they are part of what is searched
// for: "  A\t" becomes "  a\t". An invalid byte turns into the three bytes of U+FFFD.
TEST(MatcherContent, NeedleIsLowerCasedButNotTrimmed) {
  struct Row {
    const char* content;
    std::string want;
  } rows[] = {
      {"", ""},
      {"Hello World", "hello world"},
      {"  A\t", "  a\t"},
      {"\xC3\x84rger", "\xC3\xA4rger"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    const MatcherOrError built = newMatcher({.Content = row.content});
    ASSERT_TRUE(built.matcher) << row.content;
    EXPECT_EQ(built.matcher->content(), row.want) << row.content;
  }
}

TEST(MatcherContent, NeedleLosesItsAccentsOnlyWhenAsked) {
  // Accents is left out here, so this also pins the default: accents count unless the request says
  // otherwise.
  const MatcherOrError kept = newMatcher({.Content = "R\u00C9UNION  J\u00D3GA"});
  ASSERT_TRUE(kept.matcher);
  EXPECT_EQ(kept.matcher->content(), "r\u00E9union  j\u00F3ga");
  EXPECT_FALSE(kept.matcher->ignoresAccents());
  const MatcherOrError ignoring = newMatcher({.Content = "R\u00C9UNION  J\u00D3GA", .Accents = false});
  ASSERT_TRUE(ignoring.matcher);
  EXPECT_EQ(ignoring.matcher->content(), "reunion  joga");
  // "reunion" is found in accented text only if that text loses its accents too, so whoever takes
  // the needle from content() needs this flag along with it.
  EXPECT_TRUE(ignoring.matcher->ignoresAccents());
}

}  // namespace
