/*
 * Feeds literal JSON to decodeFeed and version strings to newerVersion. A body decodes either to a
 * whole feed or to nothing: one field of the wrong type refuses everything, while absent fields,
 * nulls and unknown names are accepted. newerVersion answers whether its first argument is
 * strictly newer than its second.
 */
#include "news/feed.h"

#include <gtest/gtest.h>

namespace {

// The unknown "extra" is skipped. The ids cover a negative one and 9223372036854775807, the
// largest signed 64-bit value, which must come out digit for digit and so cannot pass through a
// double.
TEST(DecodeFeed, ReadsEveryFieldAndTakesNullAsAbsent) {
  const auto feed = decodeFeed(R"({"ok":true,"extra":[1],
    "latest":{"version":"v1.4","url":"https://x.example/get","notes":"faster"},
    "messages":[{"id":17,"title":"T","body":"B","kind":"offer","link":"https://x.example","created":"2026-01-02"},
                {"id":-5,"title":null},
                null,
                {"id":9223372036854775807}]})");
  ASSERT_TRUE(feed);
  EXPECT_EQ(feed->Latest.Version, "v1.4");
  EXPECT_EQ(feed->Latest.URL, "https://x.example/get");
  EXPECT_EQ(feed->Latest.Notes, "faster");
  ASSERT_TRUE(feed->Messages);
  // The null element counts as a message with default fields, so the list has four entries and the
  // null one reads back as id "0".
  ASSERT_EQ(feed->Messages->size(), 4u);
  const newsItem& first = (*feed->Messages)[0];
  EXPECT_EQ(first.idText(), "17");
  EXPECT_EQ(first.Title, "T");
  EXPECT_EQ(first.Body, "B");
  EXPECT_EQ(first.Kind, "offer");
  EXPECT_EQ(first.Link, "https://x.example");
  EXPECT_EQ(first.Created, "2026-01-02");
  EXPECT_EQ((*feed->Messages)[1].idText(), "-5");
  EXPECT_EQ((*feed->Messages)[1].Title, "");
  EXPECT_EQ((*feed->Messages)[2].idText(), "0");
  EXPECT_EQ((*feed->Messages)[3].idText(), "9223372036854775807");
}

// A list that is absent or null stays distinct from an empty list, which is present with no
// elements.
TEST(DecodeFeed, MissingOrNullMessagesStayNull) {
  for (const char* body : {R"({"ok":true})", R"({"ok":true,"messages":null,"latest":null})"}) {
    const auto feed = decodeFeed(body);
    ASSERT_TRUE(feed) << body;
    EXPECT_FALSE(feed->Messages) << body;
    EXPECT_EQ(feed->Latest.Version, "") << body;
  }
  const auto empty = decodeFeed(R"({"ok":true,"messages":[]})");
  ASSERT_TRUE(empty && empty->Messages);
  EXPECT_TRUE(empty->Messages->empty());
}

// Decoding stops after the closing brace of the first value, so what follows it is not judged.
TEST(DecodeFeed, OnlyTheFirstValueOfTheBodyCounts) {
  EXPECT_TRUE(decodeFeed(" {\"ok\":true} trailing bytes that are no JSON"));
}

TEST(DecodeFeed, RefusesWhatIsNotAFeed) {
  // An id must be written as a plain integer: 7.0 and 1e3 are refused although their values are
  // whole. The range rows lie one step outside the signed 64-bit limits. "ok" must be the boolean
  // true, and neither the text "true" nor the number 1 will do.
  const struct {
    const char* name;
    std::string body;
  } rows[] = {
      {"empty body", ""},
      {"not JSON", "<html>offline</html>"},
      {"cut short", R"({"ok":true,"messages":[{"id":1,"title":"a)"},
      {"not an object", "[1,2]"},
      {"ok missing", R"({"messages":[]})"},
      {"ok false", R"({"ok":false})"},
      {"ok as text", R"({"ok":"true"})"},
      {"ok as number", R"({"ok":1})"},
      {"text id", R"({"ok":true,"messages":[{"id":"7"}]})"},
      {"fractional id", R"({"ok":true,"messages":[{"id":7.5}]})"},
      {"id written with a fraction", R"({"ok":true,"messages":[{"id":7.0}]})"},
      {"id with an exponent", R"({"ok":true,"messages":[{"id":1e3}]})"},
      {"id above the range", R"({"ok":true,"messages":[{"id":9223372036854775808}]})"},
      {"id below the range", R"({"ok":true,"messages":[{"id":-9223372036854775809}]})"},
      {"boolean id", R"({"ok":true,"messages":[{"id":true}]})"},
      {"title as number", R"({"ok":true,"messages":[{"id":1,"title":5}]})"},
      {"message not an object", R"({"ok":true,"messages":[3]})"},
      {"messages not a list", R"({"ok":true,"messages":{"id":1}})"},
      {"latest not an object", R"({"ok":true,"latest":"1.4"})"},
      {"version as number", R"({"ok":true,"latest":{"version":1.4}})"},
  };
  for (const auto& row : rows) EXPECT_FALSE(decodeFeed(row.body)) << row.name;
}

TEST(NewerVersion, ComparesFourNumericParts) {
  // Parts compare as numbers, so 1.10.0 beats 1.9.9, and missing parts count as 0, so 1.3 equals
  // 1.3.0. One leading lower-case "v" is dropped: "vv2" leaves "v2", which is no number and counts
  // as 0, below 1. "V1.4.0" loses in the same way. In "1.3.0-beta" the third part "0-beta" also
  // becomes 0, which makes it equal to 1.3.0 and so not newer.
  const struct {
    const char* a;
    const char* b;
    bool newer;
  } rows[] = {
      {"1.3.1", "1.3.0", true},
      {"v1.4", "1.3.0", true},
      {"1.10.0", "1.9.9", true},
      {"2", "1.99.99.99", true},
      {"1.3.0.1", "1.3.0", true},
      {"+2.0", "1.9", true},
      {"1.3", "1.3.0", false},
      {"1.3.0", "1.3.0", false},
      {"1.3.0.7", "1.3.0.7", false},
      {"1.3.0.0.9", "1.3.0", false},  // parts after the fourth never count
      {"1.3.0-beta", "1.3.0", false},
      {"V1.4.0", "1.3.0", false},
      {"1.2.9", "1.3.0", false},
      {"-1.0", "0.0", false},
      {"", "1.3.0", false},
      {"1.3.0", "", true},
      {"1.+-4", "1.0", false},                   // not a number: 0
      {"1.99999999999999999999", "1.5", false},  // out of range: 0
      {"vv2", "1.0", false},
  };
  for (const auto& row : rows) EXPECT_EQ(newerVersion(row.a, row.b), row.newer) << row.a << " vs " << row.b;
}

}  // namespace
