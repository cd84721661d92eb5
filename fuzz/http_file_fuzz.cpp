// Range and conditional requests as a client may send them. The input is
// lines "Name: value": the request headers (Range, If-Match, If-None-Match,
// If-Modified-Since, If-Unmodified-Since, If-Range), "Method", and the
// file's "Size" and "Mtime" (decimal). Every plan must stay inside the
// file, and every date read must be one the server could have written.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "files/http_file.h"

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

std::int64_t number(std::string_view text, std::int64_t fallback) {
  std::int64_t value = fallback;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void checkParts(const std::vector<ByteRange>& parts, std::int64_t size) {
  std::int64_t total = 0;
  for (const ByteRange& part : parts) {
    if (part.first < 0 || part.length <= 0 || part.length > size - part.first) std::abort();
    total += part.length;
  }
  if (parts.size() > kMaxRanges || total > size) std::abort();
}

void checkDate(const std::optional<std::string>& value) {
  if (!value) return;
  const std::optional<std::int64_t> seconds = parseHttpDate(*value, kNow);
  if (!seconds) return;
  const std::string written = formatHttpDate(*seconds);
  if (written.empty() || parseHttpDate(written, kNow) != seconds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  FileRequest request;
  std::string method = "GET";
  std::int64_t fileSize = 1000;
  std::int64_t modified = 784'111'777;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string value(line.substr(colon + 2));
    if (name == "Method") method = value;
    if (name == "Size") fileSize = number(value, fileSize);
    if (name == "Mtime") modified = number(value, modified);
    if (name == "Range") request.range = value;
    if (name == "If-Match") request.ifMatch = value;
    if (name == "If-None-Match") request.ifNoneMatch = value;
    if (name == "If-Modified-Since") request.ifModifiedSince = value;
    if (name == "If-Unmodified-Since") request.ifUnmodifiedSince = value;
    if (name == "If-Range") request.ifRange = value;
  }
  // Sizes and times come from the file system: never negative, and times
  // that fit in milliseconds.
  if (fileSize < 0 || modified < 0 || modified > INT64_MAX / 1000) return 0;
  request.method = method;

  if (request.range) {
    const RangeRequest asked = parseRange(*request.range, fileSize);
    if (asked.kind == RangeRequest::Kind::partial) {
      if (asked.parts.empty()) std::abort();
      checkParts(asked.parts, fileSize);
    }
  }
  for (const auto* date : {&request.ifModifiedSince, &request.ifUnmodifiedSince, &request.ifRange}) {
    checkDate(*date);
  }

  const FilePlan plan = planFileReply(request, fileSize, lastModifiedSeconds(modified * 1000, kNow), kNow);
  switch (plan.status) {
    case 200:
    case 304:
    case 412:
    case 416:
      if (!plan.parts.empty()) std::abort();
      break;
    case 206:
      if (plan.parts.empty()) std::abort();
      checkParts(plan.parts, fileSize);
      break;
    default: std::abort();
  }
  if (plan.parts.size() > 1) {
    const std::vector<BodyPiece> body = multipartBody(plan.parts, fileSize, "text/plain", "boundary");
    std::int64_t fileBytes = 0;
    for (const BodyPiece& piece : body) {
      if (piece.text.empty()) fileBytes += piece.bytes.length;
    }
    // A body too long to state is served as the whole file instead.
    const std::optional<std::int64_t> length = bodyLength(body);
    if (fileBytes > fileSize || (length && *length <= fileBytes)) std::abort();
  }
  return 0;
}
