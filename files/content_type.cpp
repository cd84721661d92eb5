#include "files/content_type.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>

#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

using TypeRow = std::pair<std::string_view, std::string_view>;

// The type lookup of a sorted table.
std::string_view lookup(std::span<const TypeRow> rows, std::string_view extension) {
  const auto it = std::lower_bound(rows.begin(), rows.end(), extension,
                                   [](const TypeRow& row, std::string_view key) { return row.first < key; });
  return it != rows.end() && it->first == extension ? it->second : std::string_view();
}

// Sorted by extension for lookup().
constexpr TypeRow kPreviewTypes[] = {
    {".aac", "audio/aac"},       {".avif", "image/avif"},
    {".bmp", "image/bmp"},       {".flac", "audio/flac"},
    {".gif", "image/gif"},       {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},     {".jpg", "image/jpeg"},
    {".m4a", "audio/mp4"},       {".m4v", "video/mp4"},
    {".mov", "video/quicktime"}, {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},       {".ogg", "audio/ogg"},
    {".ogv", "video/ogg"},       {".opus", "audio/ogg"},
    {".pdf", "application/pdf"}, {".png", "image/png"},
    {".svg", "image/svg+xml"},   {".txt", "text/plain; charset=utf-8"},
    {".wav", "audio/wav"},       {".weba", "audio/webm"},
    {".webm", "video/webm"},     {".webp", "image/webp"},
};

// The textual types name UTF-8, the encoding a file on the web is assumed
// to have when nothing in it says otherwise.
constexpr TypeRow kCommonTypes[] = {
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".wasm", "application/wasm"},
    {".webp", "image/webp"},
    {".xml", "text/xml; charset=utf-8"},
};

static_assert(std::is_sorted(std::begin(kPreviewTypes), std::end(kPreviewTypes)));
static_assert(std::is_sorted(std::begin(kCommonTypes), std::end(kCommonTypes)));

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::uint8_t byteAt(std::string_view text, size_t pos) { return static_cast<std::uint8_t>(text[pos]); }

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSniffSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A tag that starts an HTML document, matched without regard to case and
// followed by a space or ">".
bool startsHtml(std::string_view head) {
  static constexpr std::string_view kTags[] = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  const size_t start = std::find_if_not(head.begin(), head.end(), isSniffSpace) - head.begin();
  const std::string_view rest = head.substr(start);
  for (std::string_view tag : kTags) {
    if (rest.size() <= tag.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < tag.size(); ++i) same = asciiUpper(rest[i]) == tag[i];
    if (same && (rest[tag.size()] == ' ' || rest[tag.size()] == '>')) return true;
  }
  return false;
}

// An ISO base media file: an "ftyp" box whose major or a compatible brand
// is an MP4 one.
bool isMp4(std::string_view head) {
  if (head.size() < 12 || head.substr(4, 4) != "ftyp") return false;
  const std::uint32_t boxSize = (std::uint32_t{byteAt(head, 0)} << 24) |
                                (std::uint32_t{byteAt(head, 1)} << 16) |
                                (std::uint32_t{byteAt(head, 2)} << 8) | byteAt(head, 3);
  if (boxSize > head.size() || boxSize % 4 != 0) return false;
  if (head.substr(8, 3) == "mp4") return true;
  for (size_t at = 16; at + 3 <= boxSize; at += 4) {
    if (head.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// An EBML document whose DocType element (ID 42 82), within the first 38
// bytes, says "webm".
bool isWebm(std::string_view head) {
  if (!startsWith(head, "\x1A\x45\xDF\xA3")) return false;
  for (size_t at = 4; at + 1 < head.size() && at < 38; ++at) {
    if (byteAt(head, at) != 0x42 || byteAt(head, at + 1) != 0x82) continue;
    size_t pos = at + 2;
    if (pos >= head.size()) return false;
    // The element's size is a variable-length integer; its first byte's
    // leading zero bits tell how many bytes follow.
    size_t sizeLength = 1;
    while (sizeLength < 8 && (byteAt(head, pos) & (0x80 >> (sizeLength - 1))) == 0) ++sizeLength;
    pos += sizeLength;
    return head.substr(pos, 4) == "webm";
  }
  return false;
}

// The length of the MPEG audio Layer III frame whose header starts at
// `at`, or 0 when no valid header is there.
size_t mp3FrameLength(std::string_view head, size_t at) {
  if (at + 4 > head.size()) return 0;
  const std::uint8_t b1 = byteAt(head, at + 1), b2 = byteAt(head, at + 2);
  if (byteAt(head, at) != 0xFF || (b1 & 0xE0) != 0xE0) return 0;
  const int version = (b1 >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const int layer = (b1 >> 1) & 3;    // 1: Layer III
  const int bitrateIndex = b2 >> 4;
  const int rateIndex = (b2 >> 2) & 3;
  if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  static constexpr int kMpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr int kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kMpeg1Rates[] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int bitrate = (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrateIndex] * 1000;
  const int rate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int padding = (b2 >> 1) & 1;
  return static_cast<size_t>((mpeg1 ? 144 : 72) * bitrate / rate + padding);
}

// MPEG audio without a tag: a frame header whose frame is followed by
// another frame header.
bool isBareMp3(std::string_view head) {
  const size_t length = mp3FrameLength(head, 0);
  return length >= 4 && mp3FrameLength(head, length) > 0;
}

// Bytes that plain text never holds (controls other than tab, line feed,
// form feed, carriage return and escape).
bool isBinaryByte(std::uint8_t b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Skips a run of token characters; false when there is none.
bool skipToken(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && isTokenChar(text[pos])) ++pos;
  return pos > start;
}

}  // namespace

std::string extensionOf(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/' || path[i] == '\\') break;
    if (path[i] == '.') return toLower(path.substr(i));
  }
  return {};
}

std::string_view previewContentType(std::string_view extension) { return lookup(kPreviewTypes, extension); }

std::string_view commonContentType(std::string_view extension) { return lookup(kCommonTypes, extension); }

std::string_view sniffContentType(std::string_view head) {
  head = head.substr(0, kSniffLength);
  if (startsHtml(head)) return "text/html; charset=utf-8";
  {
    const std::string_view trimmed =
        head.substr(std::find_if_not(head.begin(), head.end(), isSniffSpace) - head.begin());
    if (startsWith(trimmed, "<?xml")) return "text/xml; charset=utf-8";
  }
  if (startsWith(head, "%PDF-")) return "application/pdf";
  if (startsWith(head, "\xFE\xFF")) return "text/plain; charset=utf-16be";
  if (startsWith(head, "\xFF\xFE")) return "text/plain; charset=utf-16le";
  if (startsWith(head, kByteOrderMark)) return "text/plain; charset=utf-8";
  if (startsWith(head, std::string_view("\0\0\1\0", 4)) ||
      startsWith(head, std::string_view("\0\0\2\0", 4))) {
    return "image/x-icon";
  }
  if (startsWith(head, "BM")) return "image/bmp";
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return "image/gif";
  const bool riff = startsWith(head, "RIFF") && head.size() >= 12;
  if (riff && head.substr(8, 6) == "WEBPVP") return "image/webp";
  if (startsWith(head, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (startsWith(head, "\xFF\xD8\xFF")) return "image/jpeg";
  if (riff && head.substr(8, 4) == "WAVE") return "audio/wav";
  if (startsWith(head, "ID3")) return "audio/mpeg";
  if (startsWith(head, std::string_view("OggS\0", 5))) return "application/ogg";
  if (isMp4(head)) return "video/mp4";
  if (isWebm(head)) return "video/webm";
  if (isBareMp3(head)) return "audio/mpeg";
  if (startsWith(head, "\x1F\x8B\x08")) return "application/x-gzip";
  if (startsWith(head, "PK\x03\x04")) return "application/zip";
  const bool binary = std::any_of(head.begin(), head.end(),
                                  [](char c) { return isBinaryByte(static_cast<std::uint8_t>(c)); });
  return binary ? "application/octet-stream" : "text/plain; charset=utf-8";
}

bool isUsableContentType(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7E; })) return false;
  size_t pos = 0;
  if (!skipToken(text, pos) || pos >= text.size() || text[pos] != '/') return false;
  ++pos;
  if (!skipToken(text, pos)) return false;
  // Parameters are passed on as the registry wrote them; only their
  // separator is checked, since a header value needs nothing more.
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos == text.size() || text[pos] == ';';
}

std::string chooseContentType(std::string_view path,
                              const std::function<std::optional<std::string>(std::string_view)>& registry,
                              const std::function<std::string()>& head) {
  const std::string extension = extensionOf(path);
  if (std::string_view type = previewContentType(extension); !type.empty()) return std::string(type);
  if (std::string_view type = commonContentType(extension); !type.empty()) return std::string(type);
  if (!extension.empty()) {
    if (std::optional<std::string> type = registry(extension); type && isUsableContentType(*type))
      return *type;
  }
  return std::string(sniffContentType(head()));
}
