#include "files/file_api.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "core/random_token.h"
#include "core/reply.h"
#include "files/content_type.h"
#include "files/http_file.h"
#include "files/requested_path.h"
#include "platform/mime_registry.h"
#include "platform/random_access_file.h"

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The reply body as pieces, and the file its byte pieces come from. Shared
// by the copies the server makes of the content provider; the file closes
// when the last copy goes, that is when serving ends.
struct BodySource {
  RandomAccessFile file;
  std::vector<BodyPiece> pieces;
  std::vector<std::int64_t> starts;  // each piece's offset in the body
  std::vector<char> buffer;

  BodySource(RandomAccessFile f, std::vector<BodyPiece> p) : file(std::move(f)), pieces(std::move(p)) {
    std::int64_t at = 0;
    for (const BodyPiece& piece : pieces) {
      starts.push_back(at);
      at += piece.text.empty() ? piece.bytes.length : static_cast<std::int64_t>(piece.text.size());
    }
  }

  // Sends some of the body from `offset` on, at most `length` bytes. False
  // when the file cannot be read there (it shrank, or a read failed), which
  // ends the response.
  bool send(std::int64_t offset, std::int64_t length, httplib::DataSink& sink) {
    const size_t index = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1;
    const BodyPiece& piece = pieces[index];
    const std::int64_t within = offset - starts[index];
    if (!piece.text.empty()) {
      const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(piece.text.size()) - within, length);
      sink.write(piece.text.data() + within, static_cast<size_t>(n));
      return true;
    }
    const auto want = std::min<std::int64_t>({piece.bytes.length - within, length, std::int64_t{kReadChunk}});
    buffer.resize(kReadChunk);
    const std::int64_t got =
        file.readAt(piece.bytes.first + within, buffer.data(), static_cast<size_t>(want));
    if (got <= 0) return false;
    sink.write(buffer.data(), static_cast<size_t>(got));
    return true;
  }
};

// The values of a header's field lines joined as one list, as a repeated
// field means; nullopt when the request has none.
std::optional<std::string> headerValue(const httplib::Request& req, const char* name) {
  const size_t count = req.get_header_value_count(name);
  if (count == 0) return std::nullopt;
  std::string value = req.get_header_value(name, 0);
  for (size_t i = 1; i < count; ++i) {
    value += ", ";
    value += req.get_header_value(name, i);
  }
  return value;
}

// The server library cuts whatever body a handler gives it by the Range
// header it parsed itself, and gets several ranges of a streamed body
// wrong; the body made here is already the reply, so the library must see
// no ranges. The request is the server's own non-const object for the
// whole exchange; handlers merely receive it as const.
void keepLibraryFromCutting(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).ranges.clear();
}

// `length` is the pieces' bodyLength, which the caller has made sure a reply
// can state.
void sendBody(httplib::Response& res, RandomAccessFile file, std::vector<BodyPiece> pieces,
              std::int64_t length, const std::string& contentType) {
  if (length == 0) {
    res.set_content(std::string(), contentType);
    return;
  }
  auto source = std::make_shared<BodySource>(std::move(file), std::move(pieces));
  res.set_content_provider(static_cast<size_t>(length), contentType,
                           [source](size_t offset, size_t most, httplib::DataSink& sink) {
                             return source->send(static_cast<std::int64_t>(offset),
                                                 static_cast<std::int64_t>(most), sink);
                           });
}

// The first bytes of the file, for sniffing its type; fewer on a read error.
std::string readHead(RandomAccessFile& file) {
  std::string head(kSniffLength, '\0');
  size_t got = 0;
  while (got < head.size()) {
    const std::int64_t n = file.readAt(static_cast<std::int64_t>(got), head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  head.resize(got);
  return head;
}

}  // namespace

void handleFile(const httplib::Request& req, httplib::Response& res) {
  keepLibraryFromCutting(req);
  const std::optional<std::string> path = requestedPath(req);
  if (!path) return refuseRequestedPath(res);
  std::optional<RandomAccessFile> file = RandomAccessFile::open(*path);
  if (!file) return replyText(res, 404, "cannot open");
  FileInfo info;
  if (!file->info(info) || !info.isRegular) return replyText(res, 400, "not a file");

  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t lastModified = lastModifiedSeconds(info.modifiedMs, now);
  const FileRequest request{.method = req.method,
                            .range = headerValue(req, "Range"),
                            .ifMatch = headerValue(req, "If-Match"),
                            .ifNoneMatch = headerValue(req, "If-None-Match"),
                            .ifModifiedSince = headerValue(req, "If-Modified-Since"),
                            .ifUnmodifiedSince = headerValue(req, "If-Unmodified-Since"),
                            .ifRange = headerValue(req, "If-Range")};
  FilePlan plan = planFileReply(request, info.size, lastModified, now);

  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "sandbox");
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Date", formatHttpDate(now));
  if (std::string date = formatHttpDate(lastModified); !date.empty()) res.set_header("Last-Modified", date);
  res.status = plan.status;

  switch (plan.status) {
    case 304:
      // A 304 may state only the length the whole file would have had;
      // without this the library would claim an empty body.
      res.set_header("Content-Length", std::to_string(info.size));
      return;
    case 412: return;
    case 416: res.set_header("Content-Range", contentRange(std::nullopt, info.size)); return;
    default: break;
  }

  const std::string contentType =
      chooseContentType(*path, systemContentType, [&] { return readHead(*file); });
  if (plan.status == 206 && plan.parts.size() > 1) {
    const std::optional<std::string> boundary = makeRandomToken();
    std::vector<BodyPiece> body;
    if (boundary) body = multipartBody(plan.parts, info.size, contentType, *boundary);
    if (const std::optional<std::int64_t> length = bodyLength(body); boundary && length)
      return sendBody(res, std::move(*file), std::move(body), *length,
                      "multipart/byteranges; boundary=" + *boundary);
    // Without a boundary that cannot collide with the file's bytes, or when
    // the parts with their headers are longer than a reply can say, the
    // whole file is the one safe answer.
    plan = FilePlan{};
    res.status = 200;
  }
  if (plan.status == 206) {
    res.set_header("Content-Range", contentRange(plan.parts.front(), info.size));
    const ByteRange part = plan.parts.front();
    return sendBody(res, std::move(*file), {BodyPiece{{}, part}}, part.length, contentType);
  }
  sendBody(res, std::move(*file), {BodyPiece{{}, ByteRange{0, info.size}}}, info.size, contentType);
}
