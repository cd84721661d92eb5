// The parts of standard file serving over HTTP that the server library
// leaves to its users: HTTP dates, conditional requests (RFC 9110 section
// 13), byte ranges (section 14) and the multipart/byteranges body. Pure
// functions of header values, the file's size and times, so every rule can
// be checked without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An HTTP-date in its preferred form ("Sun, 06 Nov 1994 08:49:37 GMT");
// empty when the year falls outside 1 to 9999, which the form cannot hold.
std::string formatHttpDate(std::int64_t unixSeconds);

// The Unix time an HTTP-date names, in any of the three forms a recipient
// must accept: the preferred one, the RFC 850 form and the asctime form.
// A two-digit RFC 850 year that would lie more than 50 years after
// `nowSeconds` names the century before. nullopt for anything else,
// including impossible dates such as 31 April.
std::optional<std::int64_t> parseHttpDate(std::string_view text, std::int64_t nowSeconds);

// The Last-Modified time to announce: the modification time in whole
// seconds, but never later than now, which a validator may not be.
std::int64_t lastModifiedSeconds(std::int64_t modifiedMs, std::int64_t nowSeconds);

// A run of bytes: `first` and `length` both within the file.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

// What a Range value asks of a file of `size` bytes.
struct RangeRequest {
  enum class Kind {
    whole,          // the value is to be ignored: not "bytes", malformed, or asking too much
    partial,        // `parts` holds the satisfiable ranges, in the order asked for
    unsatisfiable,  // no range overlaps the file
  };
  Kind kind = Kind::whole;
  std::vector<ByteRange> parts;
};

// A request for more ranges than this is answered with the whole file.
inline constexpr std::size_t kMaxRanges = 64;

// Reads a Range value ("bytes=0-99, -500"). The unit compares without
// regard to case and empty list elements are skipped. A last position past
// the end is cut to it; a suffix longer than the file takes all of it.
// Malformed values, more than kMaxRanges ranges, ranges that add up to more
// than the file (overlaps), and any range of an empty file that is not
// plainly unsatisfiable all mean "whole".
RangeRequest parseRange(std::string_view value, std::int64_t size);

// The request facts that decide a file reply: the method and each
// condition header's value, nullopt when the header is absent.
struct FileRequest {
  std::string_view method = "GET";
  std::optional<std::string> range = std::nullopt;
  std::optional<std::string> ifMatch = std::nullopt;
  std::optional<std::string> ifNoneMatch = std::nullopt;
  std::optional<std::string> ifModifiedSince = std::nullopt;
  std::optional<std::string> ifUnmodifiedSince = std::nullopt;
  std::optional<std::string> ifRange = std::nullopt;
};

// The reply to send: 200 (the whole file), 206 (`parts`), 304, 412 or 416.
struct FilePlan {
  int status = 200;
  std::vector<ByteRange> parts;
  bool operator==(const FilePlan&) const = default;
};

// Decides the reply for a file of `size` bytes whose Last-Modified is
// `lastModified` (seconds), the preconditions in the order RFC 9110
// section 13.2.2 gives. The file carries no entity tag, so If-Match holds
// only for "*" and If-None-Match fails only for "*"; an If-Range holding an
// entity tag never holds, one holding a date only when it equals
// Last-Modified. Ranges apply to GET alone; dates that cannot be read make
// their header count as absent.
FilePlan planFileReply(const FileRequest& request, std::int64_t size, std::int64_t lastModified,
                       std::int64_t nowSeconds);

// "bytes 0-99/1234" for a part; "bytes */1234" for an unsatisfiable
// request, when `part` is nullopt.
std::string contentRange(std::optional<ByteRange> part, std::int64_t size);

// One piece of a reply body: literal text, or when the text is empty, a
// run of the file's bytes.
struct BodyPiece {
  std::string text;
  ByteRange bytes;
  bool operator==(const BodyPiece&) const = default;
};

// The multipart/byteranges body for `parts` of a file of `size` bytes:
// each part headed by the boundary, the file's type and its Content-Range,
// then the closing boundary. `boundary` must not occur in the file's bytes
// next to a line break; a long random one makes that practically certain.
std::vector<BodyPiece> multipartBody(const std::vector<ByteRange>& parts, std::int64_t size,
                                     std::string_view contentType, std::string_view boundary);

// The total length of a body made of these pieces; nullopt when it is
// longer than any length a reply can state (the parts of a file near the
// largest size with their headers).
std::optional<std::int64_t> bodyLength(const std::vector<BodyPiece>& pieces);
