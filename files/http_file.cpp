/*
 * Turns the condition and range headers of a request into a reply plan, and supplies the header
 * values and body layout that go with it. planFileReply takes the decision: it tests the
 * preconditions first, reading dates through parseHttpDate, and reaches parseRange only for a GET
 * whose conditions passed. The parts of a plan can then be laid out by multipartBody and measured
 * by bodyLength. Sizes may lie near the largest int64, so parseRange and bodyLength test for
 * overflow before they add. No state is kept between calls.
 */
#include "files/http_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

namespace chr = std::chrono;

constexpr std::string_view kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Negative, so it cannot be mistaken for a position that was read: digits alone never give a value
// below zero.
constexpr std::int64_t kNoNumber = -1;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isOws(char c) { return c == ' ' || c == '\t'; }

std::string_view trimOws(std::string_view text) {
  while (!text.empty() && isOws(text.front())) text.remove_prefix(1);
  while (!text.empty() && isOws(text.back())) text.remove_suffix(1);
  return text;
}

// The sizes are compared first because std::equal reads as many characters from b as a holds. Only
// A to Z are folded, whatever the locale.
bool equalsAsciiFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// Reads an HTTP-date from left to right; every step fails the whole read
// once one has failed.
class DateReader {
 public:
  explicit DateReader(std::string_view text) : text_(text) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && pos_ == text_.size(); }

  // pos_ never passes the end of the text, so substr cannot throw; near the end it gives a shorter
  // piece, which fails the comparison.
  void literal(std::string_view expected) {
    if (ok_ && text_.substr(pos_, expected.size()) == expected) {
      pos_ += expected.size();
    } else {
      ok_ = false;
    }
  }

  // Exactly `count` digits.
  int digits(size_t count) {
    // The callers ask for four digits at most, so an int cannot overflow.
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      if (!ok_ || pos_ >= text_.size() || !isDigit(text_[pos_])) {
        ok_ = false;
        return 0;
      }
      value = value * 10 + (text_[pos_++] - '0');
    }
    return value;
  }

  // One of the names; returns its index.
  template <size_t N>
  int name(const std::string_view (&names)[N]) {
    // The first match wins, which is sound because no name in a table is the beginning of another.
    // A failed read returns 0 like a real first entry, so callers must test atEnd() before they
    // use any value.
    for (size_t i = 0; ok_ && i < N; ++i) {
      if (text_.substr(pos_, names[i].size()) == names[i]) {
        pos_ += names[i].size();
        return static_cast<int>(i);
      }
    }
    ok_ = false;
    return 0;
  }

  // "HH:MM:SS", a leap second allowed.
  int timeOfDay() {
    const int hour = digits(2);
    literal(":");
    const int minute = digits(2);
    literal(":");
    const int second = digits(2);
    // Second 60 is not clamped: 23:59:60 gives 82800 + 3540 + 60 = 86400, which toUnix turns into
    // midnight of the next day.
    if (hour > 23 || minute > 59 || second > 60) ok_ = false;
    return hour * 3600 + minute * 60 + second;
  }

  char peek() const { return ok_ && pos_ < text_.size() ? text_[pos_] : '\0'; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::optional<std::int64_t> toUnix(int year, int month, int day, int secondOfDay) {
  const chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                 chr::day(static_cast<unsigned>(day))};
  // Must come before the conversion to sys_days, which would turn 31 April into some other day
  // instead of refusing it.
  if (!date.ok()) return std::nullopt;
  return chr::sys_days(date).time_since_epoch().count() * std::int64_t{86400} + secondOfDay;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> parseImfFixdate(std::string_view text) {
  DateReader r(text);
  // The day name has to be in the table, but its index is dropped: the numbers alone settle the
  // date.
  r.name(kDayNames);
  r.literal(", ");
  const int day = r.digits(2);
  r.literal(" ");
  const int month = r.name(kMonthNames) + 1;
  r.literal(" ");
  const int year = r.digits(4);
  r.literal(" ");
  const int time = r.timeOfDay();
  r.literal(" GMT");
  return r.atEnd() ? toUnix(year, month, day, time) : std::nullopt;
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> parseRfc850(std::string_view text, std::int64_t nowSeconds) {
  DateReader r(text);
  r.name(kLongDayNames);
  r.literal(", ");
  const int day = r.digits(2);
  r.literal("-");
  const int month = r.name(kMonthNames) + 1;
  r.literal("-");
  const int twoDigits = r.digits(2);
  r.literal(" ");
  const int time = r.timeOfDay();
  r.literal(" GMT");
  if (!r.atEnd()) return std::nullopt;
  // The two digits are first placed in the current century, then moved back if that lies too far
  // ahead. With a clock in 2024, "94" becomes 2094, which is past 2074, and so 1994; "30" stays
  // 2030.
  const int thisYear = static_cast<int>(
      chr::year_month_day(chr::floor<chr::days>(chr::sys_seconds(chr::seconds(nowSeconds)))).year());
  int year = thisYear - thisYear % 100 + twoDigits;
  if (year > thisYear + 50) year -= 100;
  return toUnix(year, month, day, time);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> parseAsctime(std::string_view text) {
  DateReader r(text);
  r.name(kDayNames);
  r.literal(" ");
  const int month = r.name(kMonthNames) + 1;
  r.literal(" ");
  int day;
  // This form pads a day below 10 with a space instead of a zero, so "Nov  6" has a second space
  // and then one digit.
  if (r.peek() == ' ') {
    r.literal(" ");
    day = r.digits(1);
  } else {
    day = r.digits(2);
  }
  r.literal(" ");
  const int time = r.timeOfDay();
  r.literal(" ");
  const int year = r.digits(4);
  return r.atEnd() ? toUnix(year, month, day, time) : std::nullopt;
}

// Digits to a number that stops growing at the largest int64 instead of
// overflowing; kNoNumber for an empty text, nullopt for a non-digit.
std::optional<std::int64_t> readPosition(std::string_view digits) {
  if (digits.empty()) return kNoNumber;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    const int digit = c - '0';
    // The test comes before the multiplication, which could overflow. At 922337203685477580 a next
    // digit 7 still fits and gives exactly kMax, while 8 lowers the limit by one and yields kMax
    // through the first branch. Once there, the value stays there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// An HTTP-date begins with a day name, so neither a quote nor "W/" can start one.
bool holdsEntityTag(std::string_view value) { return value.starts_with('"') || value.starts_with("W/"); }

}  // namespace

std::string formatHttpDate(std::int64_t unixSeconds) {
  // 0001-01-01 and 9999-12-31: checked before any calendar arithmetic, which
  // a time far outside them would overflow.
  constexpr std::int64_t kFirst = -62135596800, kLast = 253402300799;
  if (unixSeconds < kFirst || unixSeconds > kLast) return {};
  const chr::sys_seconds at{chr::seconds(unixSeconds)};
  // Rounds down rather than towards zero, so times before 1970 fall on the right day: -1 gives 31
  // December 1969 and second 86399, not a negative time of day.
  const chr::sys_days day = chr::floor<chr::days>(at);
  const chr::year_month_day date(day);
  const int year = static_cast<int>(date.year());
  const std::int64_t secondOfDay = (at - day).count();
  char out[64];
  // The names can be printed with %s because each view covers a whole string literal, which ends
  // in a null. c_encoding() counts from Sunday as 0, as kDayNames does; months count from 1, hence
  // the subtraction.
  std::snprintf(out, sizeof out, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDayNames[chr::weekday(day).c_encoding()].data(), static_cast<unsigned>(date.day()),
                kMonthNames[static_cast<unsigned>(date.month()) - 1].data(), year,
                static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60));
  return out;
}

// Each form is tried on the whole trimmed text with a reader of its own, so a failed attempt
// leaves nothing behind for the next.
std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t nowSeconds) {
  text = trimOws(text);
  if (std::optional<std::int64_t> t = parseImfFixdate(text)) return t;
  if (std::optional<std::int64_t> t = parseRfc850(text, nowSeconds)) return t;
  return parseAsctime(text);
}

// Division alone rounds towards zero, so a negative remainder takes one more second off: -1500 ms
// gives -1 - 1 = -2, while 1999 ms gives 1.
std::int64_t lastModifiedSeconds(std::int64_t modifiedMs, std::int64_t nowSeconds) {
  // Floor division that no value can overflow.
  const std::int64_t seconds = modifiedMs / 1000 - (modifiedMs % 1000 < 0 ? 1 : 0);
  return std::min(seconds, nowSeconds);
}

// A default RangeRequest means "whole", so every early return of {} ignores the header and drops
// the parts gathered so far. For 1000 bytes, "bytes=0-99, -500" gives {0,100} and {500,500};
// "bytes=0-599, -500" would add up to 1100 and gives "whole".
RangeRequest parseRange(std::string_view value, std::int64_t size) {
  value = trimOws(value);
  const size_t equals = value.find('=');
  if (equals == std::string_view::npos || !equalsAsciiFold(value.substr(0, equals), "bytes")) return {};
  std::string_view set = value.substr(equals + 1);

  RangeRequest out;
  size_t asked = 0;
  bool emptyFileSuffix = false;
  std::int64_t total = 0;
  // Adds a part unless the parts would then add up to more than the file.
  // The test comes before the sum: two parts of a file near the largest
  // size would overflow it.
  const auto add = [&](std::int64_t first, std::int64_t length) {
    if (length > size - total) return false;
    out.parts.push_back({first, length});
    total += length;
    return true;
  };
  while (true) {
    const size_t comma = set.find(',');
    const std::string_view element = trimOws(set.substr(0, comma));
    if (!element.empty()) {
      const size_t dash = element.find('-');
      if (dash == std::string_view::npos) return {};
      const std::optional<std::int64_t> first = readPosition(element.substr(0, dash));
      const std::optional<std::int64_t> last = readPosition(element.substr(dash + 1));
      if (!first || !last || (*first == kNoNumber && *last == kNoNumber)) return {};
      if (*first != kNoNumber && *last != kNoNumber && *last < *first) return {};
      // Ranges that lie past the end count too, although they add no part.
      if (++asked > kMaxRanges) return {};
      if (*first == kNoNumber) {
        const std::int64_t suffix = *last;
        // An empty file has no last bytes to give, so "bytes=-5" ends as "whole". "bytes=-0" sets
        // no flag and adds no part, so it ends as unsatisfiable.
        if (suffix > 0 && size == 0) emptyFileSuffix = true;
        if (suffix > 0 && size > 0) {
          const std::int64_t length = std::min(suffix, size);
          if (!add(size - length, length)) return {};
        }
      } else if (*first < size) {
        // Cutting the end to size - 1 also tames a last position held at the largest int64, so the
        // length computed below cannot overflow.
        const std::int64_t end = *last == kNoNumber ? size - 1 : std::min(*last, size - 1);
        if (!add(*first, end - *first + 1)) return {};
      }
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  // Nothing was asked when the list held only commas and blanks, which is treated as malformed
  // rather than unsatisfiable.
  if (asked == 0 || emptyFileSuffix) return {};
  out.kind = out.parts.empty() ? RangeRequest::Kind::unsatisfiable : RangeRequest::Kind::partial;
  return out;
}

FilePlan planFileReply(const FileRequest& request, std::int64_t size, std::int64_t lastModified,
                       std::int64_t nowSeconds) {
  const bool getOrHead = request.method == "GET" || request.method == "HEAD";
  const auto dateOf = [&](const std::optional<std::string>& value) {
    return value ? parseHttpDate(*value, nowSeconds) : std::nullopt;
  };

  // The presence of If-Match alone switches If-Unmodified-Since off, even when the match holds.
  if (request.ifMatch) {
    if (trimOws(*request.ifMatch) != "*") return {412, {}};
  } else if (const std::optional<std::int64_t> since = dateOf(request.ifUnmodifiedSince)) {
    if (lastModified > *since) return {412, {}};
  }

  // Here too the presence of If-None-Match silences If-Modified-Since, so a header naming some tag
  // leads to a full reply however old the file is. Methods other than GET and HEAD get 412, as 304
  // only suits a read.
  if (request.ifNoneMatch) {
    if (trimOws(*request.ifNoneMatch) == "*") return {getOrHead ? 304 : 412, {}};
  } else if (const std::optional<std::int64_t> since = dateOf(request.ifModifiedSince); since && getOrHead) {
    if (lastModified <= *since) return {304, {}};
  }

  // Reached once the preconditions have passed; the default plan is 200 with the whole file.
  if (request.method != "GET" || !request.range) return {};
  if (request.ifRange) {
    const std::string_view validator = trimOws(*request.ifRange);
    if (holdsEntityTag(validator)) return {};
    const std::optional<std::int64_t> date = parseHttpDate(validator, nowSeconds);
    // Equality, not "no later than": a part may only be joined to bytes from the very same state
    // of the file, and an older file put in its place would pass a looser test.
    if (!date || *date != lastModified) return {};
  }
  RangeRequest ranges = parseRange(*request.range, size);
  switch (ranges.kind) {
    case RangeRequest::Kind::whole: return {};
    case RangeRequest::Kind::unsatisfiable: return {416, {}};
    case RangeRequest::Kind::partial: return {206, std::move(ranges.parts)};
  }
  return {};
}

// The last position is inclusive, hence the - 1: first 0 and length 100 of 1234 give "bytes
// 0-99/1234".
std::string contentRange(std::optional<ByteRange> part, std::int64_t size) {
  if (!part) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(part->first) + "-" + std::to_string(part->first + part->length - 1) + "/" +
         std::to_string(size);
}

std::vector<BodyPiece> multipartBody(const std::vector<ByteRange>& parts, std::int64_t size,
                                     std::string_view contentType, std::string_view boundary) {
  std::vector<BodyPiece> pieces;
  std::string text;
  for (const ByteRange& part : parts) {
    // This line break ends the preceding part's bytes and belongs to the boundary, so the first
    // part goes without it.
    if (!pieces.empty()) text += "\r\n";
    text += "--";
    text += boundary;
    text += "\r\nContent-Type: ";
    text += contentType;
    text += "\r\nContent-Range: ";
    text += contentRange(part, size);
    text += "\r\n\r\n";
    pieces.push_back({std::move(text), {}});
    // A moved-from string has no specified content, so it is emptied before the next header is
    // built in it.
    text.clear();
    pieces.push_back({{}, part});
  }
  text += "\r\n--";
  text += boundary;
  text += "--\r\n";
  pieces.push_back({std::move(text), {}});
  return pieces;
}

std::optional<std::int64_t> bodyLength(const std::vector<BodyPiece>& pieces) {
  std::int64_t total = 0;
  for (const BodyPiece& piece : pieces) {
    // Must follow the BodyPiece rule that non-empty text wins and only an empty one stands for
    // file bytes.
    const std::int64_t length = piece.text.empty() ? piece.bytes.length : static_cast<std::int64_t>(piece.text.size());
    if (length > std::numeric_limits<std::int64_t>::max() - total) return std::nullopt;
    total += length;
  }
  return total;
}
