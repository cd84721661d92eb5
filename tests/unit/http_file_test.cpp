/*
 * Checks the rules for answering a request for a file: reading and writing HTTP dates, the
 * Last-Modified time, byte ranges, the choice of status, and the framing of replies with several
 * parts. The pieces build on each other: planFileReply() weighs the dates and ranges that the
 * earlier tests check one by one, and multipartBody() frames parts of the same ByteRange type.
 * Nothing here touches a real file or clock. Size, modification time and the current time are
 * passed in, so the results don't depend on the day of the run.
 */
#include "files/http_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t k1994 = 784111777;
// Tue, 15 Dec 2026 07:00:00 GMT: "now" in these tests.
constexpr std::int64_t kNow = 1797318000;

// Only years 1 to 9999 fit the four-digit year. A time one second outside either end gives an
// empty string, as does the smallest 64-bit value.
TEST(HttpDate, FormatsThePreferredForm) {
  const struct Row {
    const char* name;
    std::int64_t seconds;
    const char* text;
  } rows[] = {
      {"the epoch", 0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {"the standard's example", k1994, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {"before 1970", -1, "Wed, 31 Dec 1969 23:59:59 GMT"},
      {"leap day", 951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {"now", kNow, "Tue, 15 Dec 2026 07:00:00 GMT"},
      {"last second of year 9999", 253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
      {"year 10000 cannot be written", 253402300800, ""},
      {"year 0 cannot be written", -62135596801, ""},
      {"far outside the calendar", std::numeric_limits<std::int64_t>::min(), ""},
  };
  for (const Row& row : rows) EXPECT_EQ(formatHttpDate(row.seconds), row.text) << row.name;
}

// A two-digit year is placed by the current time. Seen from 15 Dec 2026 07:00, 15-Dec-76 00:00 is
// seven hours short of 50 years ahead and stays 2076, while the same day in 77 would be too far
// ahead and becomes 1977. A leap second counts as the first second of the next day: the row takes
// 08:49:37 off the example time to reach midnight, then adds a day.
TEST(HttpDate, ReadsTheThreeForms) {
  const struct Row {
    const char* name;
    const char* text;
    std::int64_t seconds;
  } rows[] = {
      {"preferred form", "Sun, 06 Nov 1994 08:49:37 GMT", k1994},
      {"RFC 850 form", "Sunday, 06-Nov-94 08:49:37 GMT", k1994},
      {"asctime form, one-digit day", "Sun Nov  6 08:49:37 1994", k1994},
      {"asctime form, two-digit day", "Sat Nov 26 08:49:37 1994", k1994 + 20 * 86400},
      {"surrounding spaces", "  Sun, 06 Nov 1994 08:49:37 GMT ", k1994},
      {"leap second", "Sun, 06 Nov 1994 23:59:60 GMT", k1994 - (8 * 3600 + 49 * 60 + 37) + 86400},
      {"RFC 850 year within 50 years ahead", "Tuesday, 15-Dec-76 00:00:00 GMT", 3375216000},
      {"RFC 850 year more than 50 years ahead", "Thursday, 15-Dec-77 00:00:00 GMT", 250992000},
  };
  for (const Row& row : rows)
    EXPECT_EQ(parseHttpDate(row.text, kNow), std::optional(row.seconds)) << row.name;
}

// The text must be one date and nothing else, with zone and names spelled exactly. A well-formed
// date that the calendar lacks, such as 31 April, is refused rather than moved on to 1 May.
TEST(HttpDate, RefusesWhatIsNoHttpDate) {
  const struct Row {
    const char* name;
    const char* text;
  } rows[] = {
      {"empty", ""},
      {"31 April", "Thu, 31 Apr 1994 08:49:37 GMT"},
      {"29 February of a common year", "Sun, 29 Feb 1995 08:49:37 GMT"},
      {"hour 24", "Sun, 06 Nov 1994 24:00:00 GMT"},
      {"minute 60", "Sun, 06 Nov 1994 08:60:00 GMT"},
      {"lower-case zone", "Sun, 06 Nov 1994 08:49:37 gmt"},
      {"another zone", "Sun, 06 Nov 1994 08:49:37 UTC"},
      {"unknown day name", "Sux, 06 Nov 1994 08:49:37 GMT"},
      {"unknown month", "Sun, 06 Noo 1994 08:49:37 GMT"},
      {"one-digit day in the preferred form", "Sun, 6 Nov 1994 08:49:37 GMT"},
      {"text after it", "Sun, 06 Nov 1994 08:49:37 GMT; length=12"},
      {"two dates", "Sun, 06 Nov 1994 08:49:37 GMT, Sun, 06 Nov 1994 08:49:37 GMT"},
      {"a number", "784111777"},
  };
  for (const Row& row : rows) EXPECT_EQ(parseHttpDate(row.text, kNow), std::nullopt) << row.name;
}

// Milliseconds round down, not towards zero as C++ division does: -1 ms is second -1, where plain
// division would give 0, a time after the change. For the smallest value, division cuts off a
// remainder of -808, so the expected second is one lower than the quotient. A time ahead of the
// clock is replaced by now.
TEST(LastModified, IsWholeSecondsAndNeverLaterThanNow) {
  const struct Row {
    const char* name;
    std::int64_t modifiedMs;
    std::int64_t seconds;
  } rows[] = {
      {"milliseconds drop", k1994 * 1000 + 999, k1994},
      {"before 1970 rounds down", -1, -1},
      {"whole seconds before 1970 stay", -2000, -2},
      {"the earliest time there is", std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::int64_t>::min() / 1000 - 1},
      {"in the future becomes now", (kNow + 3600) * 1000, kNow},
  };
  for (const Row& row : rows) EXPECT_EQ(lastModifiedSeconds(row.modifiedMs, kNow), row.seconds) << row.name;
}

using Kind = RangeRequest::Kind;

// A ByteRange holds a start and a length, not two positions, so bytes=0-99 becomes {0, 100}. An
// end past the file is cut back: 900-5000 of 1000 bytes becomes {900, 100}, and a suffix longer
// than the file becomes all of it. Parts keep the order asked for and are neither sorted nor
// merged.
TEST(ParseRange, SatisfiableRanges) {
  const struct Row {
    const char* name;
    const char* value;
    std::int64_t size;
    std::vector<ByteRange> parts;
  } rows[] = {
      {"first hundred bytes", "bytes=0-99", 1000, {{0, 100}}},
      {"single byte", "bytes=5-5", 1000, {{5, 1}}},
      {"open end", "bytes=990-", 1000, {{990, 10}}},
      {"last position past the end", "bytes=900-5000", 1000, {{900, 100}}},
      {"suffix", "bytes=-10", 1000, {{990, 10}}},
      {"suffix longer than the file", "bytes=-5000", 1000, {{0, 1000}}},
      {"several, in the order asked", "bytes=500-599, 0-9", 1000, {{500, 100}, {0, 10}}},
      {"unsatisfiable ones dropped", "bytes=0-9,2000-2100", 1000, {{0, 10}}},
      {"unit in capitals", "BYTES=0-0", 1000, {{0, 1}}},
      {"empty list elements", "bytes=,0-0, ,1-1,", 1000, {{0, 1}, {1, 1}}},
      {"spaces around elements", "bytes= 0-0 ,\t1-1", 1000, {{0, 1}, {1, 1}}},
      {"last position beyond 64 bits", "bytes=0-99999999999999999999999", 1000, {{0, 1000}}},
  };
  for (const Row& row : rows) {
    const RangeRequest got = parseRange(row.value, row.size);
    EXPECT_EQ(got.kind, Kind::partial) << row.name;
    EXPECT_EQ(got.parts, row.parts) << row.name;
  }
}

// Unsatisfiable means the header is well formed but selects no byte; whole means it is ignored and
// the full file is sent. Ranges that ask for more bytes than the file has are ignored too: 0-599
// and 400-999 are 600 bytes each, 1200 out of 1000. A suffix of an empty file counts as whole,
// unlike an open range from 0.
TEST(ParseRange, UnsatisfiableAndIgnoredValues) {
  // Close enough to the 64-bit limit that the lengths of two nearly whole parts cannot be added
  // without overflow.
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() - 1000;
  std::string tooMany = "bytes=0-0";
  // Adds kMaxRanges ranges to the one already there, so the list is one too long. Each is a single
  // byte and none overlap, so it is their number that decides and not their sum.
  for (size_t i = 1; i <= kMaxRanges; ++i) {
    const std::string at = std::to_string(i);
    tooMany.append(",").append(at).append("-").append(at);
  }
  const struct Row {
    const char* name;
    std::string value;
    std::int64_t size;
    Kind kind;
  } rows[] = {
      {"starts at the end", "bytes=1000-", 1000, Kind::unsatisfiable},
      {"all start past the end", "bytes=1000-1001, 5000-", 1000, Kind::unsatisfiable},
      {"empty suffix", "bytes=-0", 1000, Kind::unsatisfiable},
      {"first position beyond 64 bits", "bytes=99999999999999999999999-", 1000, Kind::unsatisfiable},
      {"any start of an empty file", "bytes=0-", 0, Kind::unsatisfiable},
      {"suffix of an empty file", "bytes=-5", 0, Kind::whole},
      {"other unit", "items=0-9", 1000, Kind::whole},
      {"no unit", "0-9", 1000, Kind::whole},
      {"last before first", "bytes=9-0", 1000, Kind::whole},
      {"one malformed element spoils all", "bytes=0-9,x-y", 1000, Kind::whole},
      {"no positions", "bytes=-", 1000, Kind::whole},
      {"no ranges", "bytes=", 1000, Kind::whole},
      {"negative position", "bytes=--5", 1000, Kind::whole},
      {"space before the equals sign", "bytes =0-9", 1000, Kind::whole},
      {"overlaps adding up to more than the file", "bytes=0-599,400-999", 1000, Kind::whole},
      {"the same whole file twice", "bytes=0-,0-", 1000, Kind::whole},
      // Two parts of a file near the largest size add up past 64 bits.
      {"whole huge file and an open end", "bytes=0-,900-", kHuge, Kind::whole},
      {"whole huge file twice as suffixes", "bytes=-9223372036854775807,-9223372036854775807", kHuge,
       Kind::whole},
      {"more ranges than allowed", tooMany, 1000, Kind::whole},
  };
  for (const Row& row : rows) {
    const RangeRequest got = parseRange(row.value, row.size);
    EXPECT_EQ(got.kind, row.kind) << row.name;
    // Both kinds leave the parts empty, even where some ranges in the header were good.
    EXPECT_TRUE(got.parts.empty()) << row.name;
  }
}

// If-Match is weighed first and replaces If-Unmodified-Since; If-None-Match comes next and
// replaces If-Modified-Since; the range, with If-Range, comes last. So a 412 or 304 wins over a
// 206 or 416. Files have no entity tags here, so a given tag matches nothing: it fails If-Match
// with 412 but lets If-None-Match through with 200. A date that cannot be read counts as absent,
// except in If-Range, where it drops the range.
TEST(PlanFileReply, FollowsThePreconditionOrder) {
  const std::string at = formatHttpDate(k1994);
  // One second is the smallest step an HTTP date can show. The neighbours on both sides tell the
  // comparisons apart: If-Modified-Since accepts a later date, If-Range only the exact one.
  const std::string before = formatHttpDate(k1994 - 1);
  const std::string after = formatHttpDate(k1994 + 1);
  const struct Row {
    const char* name;
    FileRequest request;
    FilePlan plan;
  } rows[] = {
      {"plain GET", {.method = "GET"}, {200, {}}},
      {"GET with a range", {.method = "GET", .range = "bytes=0-9"}, {206, {{0, 10}}}},
      {"GET with several ranges", {.method = "GET", .range = "bytes=0-0,-1"}, {206, {{0, 1}, {999, 1}}}},
      {"GET with an unsatisfiable range", {.method = "GET", .range = "bytes=1000-"}, {416, {}}},
      {"HEAD ignores the range", {.method = "HEAD", .range = "bytes=0-9"}, {200, {}}},
      {"POST ignores the range", {.method = "POST", .range = "bytes=0-9"}, {200, {}}},
      {"If-Modified-Since at Last-Modified", {.method = "GET", .ifModifiedSince = at}, {304, {}}},
      {"If-Modified-Since after Last-Modified", {.method = "GET", .ifModifiedSince = after}, {304, {}}},
      {"If-Modified-Since before Last-Modified", {.method = "GET", .ifModifiedSince = before}, {200, {}}},
      {"If-Modified-Since on HEAD", {.method = "HEAD", .ifModifiedSince = at}, {304, {}}},
      {"If-Modified-Since ignored on POST", {.method = "POST", .ifModifiedSince = at}, {200, {}}},
      {"If-Modified-Since unreadable", {.method = "GET", .ifModifiedSince = "yesterday"}, {200, {}}},
      {"If-Modified-Since beats the range",
       {.method = "GET", .range = "bytes=0-9", .ifModifiedSince = at},
       {304, {}}},
      {"If-None-Match with a tag: no tag matches", {.method = "GET", .ifNoneMatch = "\"x\""}, {200, {}}},
      {"If-None-Match makes If-Modified-Since ignored",
       {.method = "GET", .ifNoneMatch = "\"x\"", .ifModifiedSince = at},
       {200, {}}},
      {"If-None-Match star on GET", {.method = "GET", .ifNoneMatch = " * "}, {304, {}}},
      {"If-None-Match star on POST", {.method = "POST", .ifNoneMatch = "*"}, {412, {}}},
      {"If-Unmodified-Since at Last-Modified",
       {.method = "GET", .range = "bytes=0-9", .ifUnmodifiedSince = at},
       {206, {{0, 10}}}},
      {"If-Unmodified-Since before Last-Modified", {.method = "GET", .ifUnmodifiedSince = before}, {412, {}}},
      {"If-Unmodified-Since on POST", {.method = "POST", .ifUnmodifiedSince = before}, {412, {}}},
      {"If-Unmodified-Since unreadable", {.method = "GET", .ifUnmodifiedSince = "soon"}, {200, {}}},
      {"If-Unmodified-Since beats If-Modified-Since",
       {.method = "GET", .ifModifiedSince = at, .ifUnmodifiedSince = before},
       {412, {}}},
      {"If-Match star", {.method = "GET", .ifMatch = "*"}, {200, {}}},
      {"If-Match with a tag: no tag matches", {.method = "GET", .ifMatch = "\"x\""}, {412, {}}},
      {"If-Match makes If-Unmodified-Since ignored",
       {.method = "GET", .ifMatch = "*", .ifUnmodifiedSince = before},
       {200, {}}},
      {"If-Range with Last-Modified",
       {.method = "GET", .range = "bytes=0-9", .ifRange = at},
       {206, {{0, 10}}}},
      {"If-Range with another date", {.method = "GET", .range = "bytes=0-9", .ifRange = before}, {200, {}}},
      {"If-Range with a later date", {.method = "GET", .range = "bytes=0-9", .ifRange = after}, {200, {}}},
      {"If-Range with an entity tag", {.method = "GET", .range = "bytes=0-9", .ifRange = "\"x\""}, {200, {}}},
      {"If-Range with a weak tag", {.method = "GET", .range = "bytes=0-9", .ifRange = "W/\"x\""}, {200, {}}},
      {"If-Range unreadable", {.method = "GET", .range = "bytes=0-9", .ifRange = "now"}, {200, {}}},
      {"If-Range with an unsatisfiable range",
       {.method = "GET", .range = "bytes=5000-", .ifRange = at},
       {416, {}}},
      {"If-Range without a range", {.method = "GET", .ifRange = before}, {200, {}}},
  };
  // Every row is about a file of 1000 bytes last modified at k1994, so the suffix -1 is the byte
  // at 999. Only a 206 plan carries parts.
  for (const Row& row : rows) EXPECT_EQ(planFileReply(row.request, 1000, k1994, kNow), row.plan) << row.name;
}

// The header gives the last position, not the length: start 0 and length 100 end at 0 + 100 - 1 =
// 99. Without a part, a star stands in its place, the form that goes with a 416 reply.
TEST(ContentRange, NamesThePartOrTheSize) {
  EXPECT_EQ(contentRange(ByteRange{0, 100}, 1000), "bytes 0-99/1000");
  EXPECT_EQ(contentRange(ByteRange{999, 1}, 1000), "bytes 999-999/1000");
  EXPECT_EQ(contentRange(std::nullopt, 1000), "bytes */1000");
}

// A piece is either literal text or a range of the file, so two parts make five pieces: a header
// and a range for each, then the closing line. The line break before a boundary belongs to the
// boundary, so the first one, with nothing before it, has none.
TEST(MultipartBody, FramesEachPartAndCloses) {
  const std::vector<BodyPiece> pieces = multipartBody({{0, 2}, {8, 2}}, 10, "text/plain", "XyZ");
  const std::vector<BodyPiece> expected = {
      {"--XyZ\r\nContent-Type: text/plain\r\nContent-Range: bytes 0-1/10\r\n\r\n", {}},
      {"", {0, 2}},
      {"\r\n--XyZ\r\nContent-Type: text/plain\r\nContent-Range: bytes 8-9/10\r\n\r\n", {}},
      {"", {8, 2}},
      {"\r\n--XyZ--\r\n", {}},
  };
  EXPECT_EQ(pieces, expected);
  // Added up here by hand from the expected pieces, as a check on bodyLength(). An empty text
  // marks a piece that stands for file bytes.
  std::int64_t length = 0;
  for (const BodyPiece& piece : expected)
    length += piece.text.empty() ? piece.bytes.length : piece.text.size();
  EXPECT_EQ(bodyLength(pieces), length);
}

TEST(MultipartBody, ALengthPastTheLargestIsNotStated) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // Parts that add up to a file of the largest size, as the range parser
  // allows, and their headers on top.
  const auto pieces = multipartBody({{9, kLargest - 20}, {9, 1}}, kLargest, "text/plain", "b");
  // The parts come to kLargest - 19 bytes, and the boundaries and headers are longer than the 19
  // left, so the sum no longer fits in 64 bits and no length is given.
  EXPECT_EQ(bodyLength(pieces), std::nullopt);
  // The length depends on the parts and not on the size of the file: 15 bytes and their framing
  // fit easily.
  EXPECT_EQ(bodyLength(multipartBody({{0, 10}, {20, 5}}, kLargest, "text/plain", "b")).has_value(), true);
  // The largest value itself still fits and is stated; only a sum beyond it is not.
  EXPECT_EQ(bodyLength({BodyPiece{{}, {0, kLargest}}}), kLargest);
}

}  // namespace
