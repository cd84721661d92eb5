#include "cli/search_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#ifdef _WIN32
const std::string kHere = "C:\\work";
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
  for (const char ch : path) out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  return out;
}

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
  const SearchOptions o = parsed({"--name", "report", "--mode", "wildcard", "--case", "--ext", "pdf,*.docx,.md",
                                  "--min-size", "2K", "--max-size", "3m", "--created-from", "2024-02-29",
                                  "--created-to", "2024-03-01", "--hidden", "--folders", "--no-subfolders",
                                  "--exclude", "tmp,.git", "--content", "needle", "--docs", "--sort", "size",
                                  "--json", "sub", kAbsolute});
  const Criteria& c = o.criteria;
  EXPECT_EQ(c.Name, "report");
  EXPECT_EQ(c.NameMode, "wildcard");
  EXPECT_TRUE(c.MatchCase);
  EXPECT_EQ(c.Exts, (std::vector<std::string>{"pdf", ".docx", ".md"}));
  EXPECT_EQ(c.MinSize, 2048);
  EXPECT_EQ(c.MaxSize, 3 * 1024 * 1024);
  EXPECT_EQ(c.DateField, "created");
  EXPECT_EQ(c.From, "2024-02-29");
  EXPECT_EQ(c.To, "2024-03-01");
  EXPECT_TRUE(c.Hidden && c.Folders && c.Docs);
  EXPECT_FALSE(c.Subfolders);
  EXPECT_EQ(c.Exclude, "tmp,.git");
  EXPECT_EQ(c.Content, "needle");
  EXPECT_EQ(o.sort, SearchOptions::Sort::size);
  EXPECT_EQ(o.output, SearchOptions::Output::json);
  EXPECT_EQ(c.Roots, (std::vector<std::string>{kSub, kAbsolute}));
}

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
  EXPECT_EQ(parsed({"--criteria", R"({"roots":[")" + inJson(kAbsolute) + R"("]})", "sub"}).criteria.Roots, std::vector<std::string>{kSub});
}

TEST(SearchOptions, BadOptionsAreRefusedWithTheirReason) {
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

TEST(SearchOptions, AfterADoubleDashEverythingIsAFolder) {
  EXPECT_EQ(parsed({"--", "--json"}).criteria.Roots, std::vector<std::string>{kDashed});
}

}  // namespace
