/*
 * Checks how command-line arguments become a search: parseSearchOptions turns them into criteria,
 * a sort order and an output form, or gives nothing and fills in an error. Arguments are read in
 * order on top of the defaults, and --criteria replaces what came before it. The expected folders
 * are spelled out for each system, since relative ones are joined to the current folder given as
 * kHere. The later tests hold the command line against its own usage text and against
 * decodeCriteria and newMatcher, so the two ways of asking for a search cannot drift apart
 * unnoticed.
 */
#include "cli/search_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "search/criteria_terms.h"
#include "search/matcher.h"

namespace {

#ifdef _WIN32
const std::string kHere = "C:\\work";
// What the argument "sub" must become when it is read against kHere; kDashed is the same for a
// folder named --json.
const std::string kSub = "C:\\work\\sub";
const std::string kAbsolute = "D:\\data";
const std::string kDashed = "C:\\work\\--json";
#else
const std::string kHere = "/work";
const std::string kSub = "/work/sub";
const std::string kAbsolute = "/data";
const std::string kDashed = "/work/--json";
#endif

// The folder as a JSON string's contents (Windows paths hold backslashes).
std::string inJson(const std::string& path) {
  std::string out;
  // Doubles backslashes and nothing else, which is enough for the folders above; a path with a
  // quote or a control character would break the JSON.
  for (const char ch : path) out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  return out;
}

// For arguments that must be accepted. A refusal is recorded as a failure with its reason, and the
// default options returned instead let the caller's checks go on without touching an empty
// optional.
SearchOptions parsed(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<SearchOptions> options = parseSearchOptions(args, kHere, error);
  EXPECT_TRUE(options) << error;
  return options.value_or(SearchOptions{});
}

TEST(SearchOptions, DefaultsAreThePagesAndTheRootIsTheCurrentFolder) {
  const SearchOptions o = parsed({});
  EXPECT_EQ(o.criteria.Roots, std::vector<std::string>{kHere});
  EXPECT_EQ(o.criteria.NameMode, "contains");
  EXPECT_EQ(o.criteria.DateField, "modified");
  EXPECT_TRUE(o.criteria.Subfolders);
  EXPECT_FALSE(o.criteria.Hidden);
  EXPECT_EQ(o.sort, SearchOptions::Sort::none);
  EXPECT_EQ(o.output, SearchOptions::Output::paths);
}

TEST(SearchOptions, EveryOptionSetsItsKey) {
  // Gives nearly every key a value other than its default, so an option that does nothing cannot
  // pass. Sizes count in steps of 1024 and take either case: 2K is 2048 and 3m is 3145728. An
  // extension may come with a star or a dot: "*.docx" keeps only ".docx".
  const SearchOptions o = parsed({"--name", "report", "--mode", "wildcard", "--case", "--ext", "pdf,*.docx,.md",
                                  "--min-size", "2K", "--max-size", "3m", "--created-from", "2024-02-29",
                                  "--created-to", "2024-03-01", "--hidden", "--folders", "--no-subfolders",
                                  "--exclude", "tmp,.git", "--content", "needle", "--docs", "--sort", "size",
                                  "--json", "--ignore-accents", "sub", kAbsolute});
  const Criteria& c = o.criteria;
  EXPECT_EQ(c.Name, "report");
  EXPECT_EQ(c.NameMode, "wildcard");
  EXPECT_TRUE(c.MatchCase);
  EXPECT_EQ(c.Exts, (std::vector<std::string>{"pdf", ".docx", ".md"}));
  EXPECT_EQ(c.MinSize, 2048);
  EXPECT_EQ(c.MaxSize, 3 * 1024 * 1024);
  // No option sets this by itself; it follows from the use of --created-from and --created-to.
  EXPECT_EQ(c.DateField, "created");
  EXPECT_EQ(c.From, "2024-02-29");
  EXPECT_EQ(c.To, "2024-03-01");
  EXPECT_TRUE(c.Hidden && c.Folders && c.Docs);
  EXPECT_FALSE(c.Subfolders);
  EXPECT_FALSE(c.Accents);
  EXPECT_EQ(c.Exclude, "tmp,.git");
  EXPECT_EQ(c.Content, "needle");
  EXPECT_EQ(o.sort, SearchOptions::Sort::size);
  EXPECT_EQ(o.output, SearchOptions::Output::json);
  // The relative folder is joined to kHere, the absolute one is kept, and together they take the
  // place of the default root.
  EXPECT_EQ(c.Roots, (std::vector<std::string>{kSub, kAbsolute}));
}

// The record replaces the criteria gathered so far, so "lost" is gone, while --mode after it
// changes one key and leaves minSize and the roots alone.
TEST(SearchOptions, OptionsAfterTheRecordOverrideItsKeysAndThoseBeforeDoNot) {
  const SearchOptions o = parsed({"--name", "lost", "--criteria",
                                  R"({"name":"a","nameMode":"regex","roots":[")" + inJson(kAbsolute) +
                                      R"("],"subfolders":true,"minSize":5})",
                                  "--mode", "starts", "--count"});
  EXPECT_EQ(o.criteria.Name, "a");
  EXPECT_EQ(o.criteria.NameMode, "starts");
  EXPECT_EQ(o.criteria.MinSize, 5);
  EXPECT_EQ(o.criteria.Roots, std::vector<std::string>{kAbsolute});
  EXPECT_EQ(o.output, SearchOptions::Output::count);
  // Folders given as arguments replace the record's roots and are not added to them.
  EXPECT_EQ(parsed({"--criteria", R"({"roots":[")" + inJson(kAbsolute) + R"("]})", "sub"}).criteria.Roots, std::vector<std::string>{kSub});

  // The record's dates are of its kind; a record without dates leaves the
  // kind free.
  const Criteria created =
      parsed({"--criteria", R"({"dateField":"created","from":"2024-01-01"})", "--created-to", "2024-02-01"})
          .criteria;
  EXPECT_EQ(created.DateField, "created");
  EXPECT_EQ(created.From, "2024-01-01");
  EXPECT_EQ(created.To, "2024-02-01");
  // A record that says "created" but has no dates, or only empty ones, does not clash with
  // --modified-to; the option then decides the kind.
  for (const char* record : {R"({"dateField":"created"})", R"({"dateField":"created","from":"","to":""})"}) {
    EXPECT_EQ(parsed({"--criteria", record, "--modified-to", "2024-02-01"}).criteria.DateField, "modified")
        << record;
  }
}

TEST(SearchOptions, BadOptionsAreRefusedWithTheirReason) {
  // The texts are compared whole, so a change of wording must be made here too. 99999999999G is
  // refused because it overflows: times 1073741824 it is about 1.07e20, beyond the 9.2e18 of a
  // signed 64-bit size. The folder with a NUL is built with its length, as the bare literal would
  // end after "a".
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--nope"}, "unknown option --nope (see seekwell --help)"},
      {{"--name"}, "--name needs a value"},
      {{"--mode", "fuzzy"}, "--mode takes contains, starts, exact, wildcard or regex, not \"fuzzy\""},
      {{"--min-size", "12T"}, "--min-size takes a number of bytes, with K, M or G after it if you like, not \"12T\""},
      {{"--max-size", "-1"}, "--max-size takes a number of bytes, with K, M or G after it if you like, not \"-1\""},
      {{"--max-size", "99999999999G"}, "--max-size takes a number of bytes, with K, M or G after it if you like, not \"99999999999G\""},
      {{"--modified-from", "2023-02-29"}, "--modified-from takes a date written YYYY-MM-DD, not \"2023-02-29\""},
      {{"--modified-to", "2024-3-1"}, "--modified-to takes a date written YYYY-MM-DD, not \"2024-3-1\""},
      {{"--modified-from", "2024-01-01", "--created-to", "2024-02-01"}, "dates of one kind only: modified or created"},
      {{"--criteria", R"({"dateField":"created","from":"2024-01-01"})", "--modified-to", "2024-02-01"},
       "dates of one kind only: modified or created"},
      {{"--criteria", R"({"to":"2024-02-01"})", "--created-from", "2024-01-01"},
       "dates of one kind only: modified or created"},
      {{"--criteria", "{\"minSize\":1.5}"}, "--criteria takes a search record in JSON, as the page sends it"},
      {{"--sort", "date"}, "--sort takes name, size or modified, not \"date\""},
      {{"--duplicates", "--sort", "name"}, "--sort does not go with --duplicates, whose groups come largest first"},
      {{std::string("a\0b", 3)}, "a folder's name holds a NUL character"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseSearchOptions(c.args, kHere, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// A request's date that does not read bounds nothing; typed into
// --criteria it is refused, as --modified-from refuses it.
TEST(SearchOptions, CriteriaWithADateThatDoesNotReadAreRefused) {
  // The rows cover days and months that do not exist, missing zeros, space or a time around a good
  // date, other orders and a sign in place of a digit.
  const struct {
    const char* key;
    const char* date;
  } rows[] = {
      {"from", "2024-02-30"},       {"to", "2023-02-29"}, {"from", "2024-13-01"},
      {"to", "2024-00-10"},         {"from", "2024-3-1"}, {"to", " 2024-03-01"},
      {"from", "2024-03-01T00:00"}, {"to", "01/03/2024"}, {"from", "yesterday"},
      {"to", "+024-03-01"},         {"from", " "},
  };
  for (const auto& row : rows) {
    const std::string record =
        std::string(R"({"dateField":"created",")") + row.key + R"(":")" + row.date + R"("})";
    std::string error;
    EXPECT_FALSE(parseSearchOptions({"--criteria", record}, kHere, error)) << record;
    EXPECT_EQ(error, std::string("--criteria's \"") + row.key + "\" takes a date written YYYY-MM-DD, not \"" +
                         row.date + "\"");
    // The page's requests keep reading it as no bound.
    const std::optional<Criteria> request = decodeCriteria(record);
    ASSERT_TRUE(request) << record;
    EXPECT_TRUE(newMatcher(*request).matcher) << record;
  }
  // The other side of the rule: a real leap day is taken, and an empty date means no bound and is
  // not refused.
  EXPECT_EQ(parsed({"--criteria", R"({"from":"2024-02-29","to":""})"}).criteria.From, "2024-02-29");
}

TEST(SearchOptions, Print0GoesWithPathsOnly) {
  EXPECT_TRUE(parsed({"--print0", "--sort", "name"}).print0);
  EXPECT_FALSE(parsed({}).print0);
  // The conflict is found although --print0 comes last, after the output form has been chosen.
  for (const char* other : {"--json", "--count"}) {
    std::string error;
    EXPECT_FALSE(parseSearchOptions({other, "--print0"}, kHere, error)) << other;
    EXPECT_EQ(error, "--print0 goes with paths only, not --json or --count");
  }
}

// The usage text drives the test: each option line in it is taken apart and its option is given to
// the parser, so an option that is documented but not read fails here.
TEST(SearchOptions, UsageListsEveryOptionAndEachIsTaken) {
  // A value the option takes, for each name the usage gives a value.
  const std::map<std::string, std::string> samples = {
      {"TEXT", "a"},          {"MODE", "regex"}, {"LIST", "pdf"}, {"SIZE", "1K"},
      {"DATE", "2024-02-29"}, {"JSON", "{}"},    {"KEY", "name"},
  };
  // Matches a line such as two spaces, an optional short form with a comma, the long form and an
  // optional value word in capitals. The groups are 1 for the short form, 2 for the long one and 3
  // for the value word; other lines are skipped.
  const std::regex optionLine(R"(^  (?:(-[a-z]), )?(--[a-z-]+)(?: ([A-Z]+))? )");
  const std::string usage = searchUsage();
  std::vector<std::string> listed;
  for (size_t start = 0; start < usage.size();) {
    const size_t end = usage.find('\n', start);
    const std::string line = usage.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (!std::regex_search(line, m, optionLine)) continue;
    std::vector<std::string> args = {m[2]};
    if (m[3].matched) {
      // A new value word in the usage needs a sample in the map above; without one the test stops
      // here, before at() would throw.
      ASSERT_TRUE(samples.contains(m[3])) << line;
      args.push_back(samples.at(m[3]));
    }
    std::string error;
    EXPECT_TRUE(parseSearchOptions(args, kHere, error)) << line << ": " << error;
    // Short forms are tried alone, so one that needs a value would fail here.
    if (m[1].matched) {
      EXPECT_TRUE(parseSearchOptions({m[1]}, kHere, error)) << line << ": " << error;
    }
    listed.push_back(m[2]);
  }
  // Guards the loop itself: if the usage's layout changed and no line matched, nothing would have
  // been tried and the test would pass for no reason.
  for (const char* option : {"--name", "--created-to", "--criteria", "--help"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option;
  }
  for (const NameModeWord& mode : kNameModes) {
    EXPECT_NE(usage.find(mode.word), std::string::npos) << mode.word;
    EXPECT_EQ(parsed({"--mode", std::string(mode.word)}).criteria.NameMode, mode.word);
  }
}

// The command line and the page's requests read modes and days alike: what
// the command line takes makes the search the request makes, and what it
// refuses a request reads as no mode (contains) or no bound.
TEST(SearchOptions, ModesAndDaysAreReadAsThePagesRequestsReadThem) {
  const struct {
    std::vector<std::string> args;
    std::string keys;  // the same request's keys as the page sends them, but the name
    // Whether the command line accepts the arguments. The request with the same keys is decoded in
    // either case.
    bool taken;
  } rows[] = {
      {{"--mode", "contains"}, R"("nameMode":"contains")", true},
      {{"--mode", "starts"}, R"("nameMode":"starts")", true},
      {{"--mode", "exact"}, R"("nameMode":"exact")", true},
      {{"--mode", "wildcard"}, R"("nameMode":"wildcard")", true},
      {{"--mode", "regex"}, R"("nameMode":"regex")", true},
      {{"--mode", "Regex"}, R"("nameMode":"Regex")", false},
      {{"--mode", "glob"}, R"("nameMode":"glob")", false},
      {{"--mode", ""}, R"("nameMode":"")", false},
      {{"--modified-from", "2024-02-29"}, R"("dateField":"modified","from":"2024-02-29")", true},
      {{"--modified-to", "2024-02-29"}, R"("to":"2024-02-29")", true},
      {{"--created-from", "2024-03-01"}, R"("dateField":"created","from":"2024-03-01")", true},
      {{"--created-to", "1969-12-31"}, R"("dateField":"created","to":"1969-12-31")", true},
      {{"--modified-from", "2023-02-29"}, R"("from":"2023-02-29")", false},
      {{"--modified-to", "2024-3-1"}, R"("to":"2024-3-1")", false},
      {{"--created-from", " 2024-03-01"}, R"("dateField":"created","from":" 2024-03-01")", false},
  };
  const auto hour = [](int y, int m, int d, int h) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    // Leaves it to the C library to find out whether summer time applies on that day; the hour is
    // local time.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
  };
  // Names that tell the modes apart for the name "a.c", and times that
  // tell the bounds apart, modified and created never the same.
  const char* const names[] = {"a.c", "xa.c", "abc", "a.c.txt", "A.C", "a.cd"};
  // Noon keeps each time well inside its day. The days lie on both sides of the bounds in the
  // rows, among them the leap day and the turn of 1970.
  const std::int64_t times[] = {hour(1969, 12, 30, 12), hour(1970, 1, 1, 12), hour(2024, 2, 28, 12),
                                hour(2024, 2, 29, 12),  hour(2024, 3, 1, 12), hour(2024, 3, 2, 12)};
  // Every answer the request's matcher gives over names and times.
  const auto answers = [&](const Criteria& c) {
    // One digit for each pair of name and time, 36 in all, so two criteria count as equal when
    // they pick the same files, however they are written. If no matcher can be built, the error
    // text is returned and cannot be mistaken for digits.
    std::string out;
    const MatcherOrError built = newMatcher(c);
    if (!built.matcher) return built.error;
    for (const char* name : names) {
      for (size_t i = 0; i < std::size(times); ++i) {
        FileInfo info;
        info.isRegular = true;
        info.modifiedMs = times[i];
        // Created runs through the times backwards, so with six of them a file's two dates never
        // agree. A bound from 2024-02-29 passes the last three times when it is on modified and
        // the first three when it is on created.
        info.createdMs = times[std::size(times) - 1 - i];
        out += built.matcher->matchName(name) && built.matcher->matchTypeSizeDate(name, info) ? '1' : '0';
      }
    }
    return out;
  };
  const auto request = [](const std::string& keys) {
    const std::optional<Criteria> c =
        decodeCriteria(R"({"name":"a.c")" + (keys.empty() ? "" : "," + keys) + "}");
    EXPECT_TRUE(c) << keys;
    return c.value_or(Criteria{});
  };
  for (const auto& row : rows) {
    const std::string name = row.args[0] + " " + row.args[1];
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--name", "a.c"});
    std::string error;
    const std::optional<SearchOptions> options = parseSearchOptions(args, kHere, error);
    EXPECT_EQ(options.has_value(), row.taken) << name;
    // When the command line refuses, the yardstick is a request with the name alone: the unread
    // mode or day must change nothing in the answers.
    const std::string expected = options ? answers(options->criteria) : answers(request(""));
    EXPECT_EQ(answers(request(row.keys)), expected) << name;
  }
}

// Without the double dash the same word would choose the JSON output; after it, the word is joined
// to the current folder like other relative names.
TEST(SearchOptions, AfterADoubleDashEverythingIsAFolder) {
  EXPECT_EQ(parsed({"--", "--json"}).criteria.Roots, std::vector<std::string>{kDashed});
}

}  // namespace
