#include "files/matches.h"

#include <algorithm>

#include "core/cancel.h"
#include "core/reply.h"
#include "files/content_type.h"
#include "files/document_peek.h"
#include "files/requested_path.h"
#include "files/text_peek.h"
#include "platform/file_reader.h"
#include "platform/unicode.h"
#include "platform/utf.h"
#include "search/office_text.h"
#include "search/pdf_text.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Counts the code points of a text from its start, forward only; an
// invalid byte counts as one, as lowering turns it into one.
class CodePointCounter {
 public:
  explicit CodePointCounter(std::string_view text) : text_(text) {}

  // The code points that start before byte `offset`, which is never less
  // than the one asked before.
  std::size_t before(std::size_t offset) {
    while (pos_ < offset && pos_ < text_.size()) {
      std::size_t length = 1;
      decodeUtf8(text_, pos_, length);
      pos_ += length;
      ++count_;
    }
    return count_;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
};

// The code points [from, to) of line as valid UTF-8.
std::string shownPart(std::string_view line, std::size_t from, std::size_t to) {
  std::string out;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < line.size() && index < to; ++index) {
    std::size_t length = 1;
    const bool invalid = decodeUtf8(line, pos, length) == kInvalidCodePoint;
    if (index >= from) out += invalid ? kReplacement : line.substr(pos, length);
    pos += length;
  }
  return out;
}

// Gathers matching lines up to kMaxMatchLines; one more sets `more`.
class MatchCollector {
 public:
  explicit MatchCollector(std::string_view needle) : needle_(needle) {}

  // False once the list is full and a further match was seen.
  bool add(std::int64_t number, std::string_view line, std::int64_t page = 0) {
    std::optional<MatchLine> found = matchLine(number, line, needle_);
    if (!found) return true;
    found->page = page;
    if (matches_.lines.size() == kMaxMatchLines) {
      matches_.more = true;
      return false;
    }
    matches_.lines.push_back(std::move(*found));
    return true;
  }

  void setMore() { matches_.more = true; }
  Matches take() && { return std::move(matches_); }

 private:
  std::string needle_;
  Matches matches_;
};

std::optional<Matches> textFileMatches(const std::string& path, std::string_view needle) {
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return std::nullopt;
  MatchCollector collector(needle);
  std::string pending;  // the start of the line being read
  std::int64_t number = 1;
  std::int64_t total = 0;
  bool first = true;
  char chunk[65536];
  while (true) {
    const std::int64_t got = file->read(chunk, sizeof chunk);
    if (got <= 0) break;
    total += got;
    std::string_view bytes(chunk, static_cast<std::size_t>(got));
    while (!bytes.empty()) {
      const std::size_t feed = bytes.find('\n');
      pending.append(bytes.substr(0, std::min(feed, bytes.size())));
      if (first && pending.size() >= kByteOrderMark.size()) {
        if (pending.starts_with(kByteOrderMark)) pending.erase(0, kByteOrderMark.size());
        first = false;
      }
      bool full = false;
      pending.erase(0, cutIntoPieces(pending, kMatchPieceBytes, false, [&](std::string_view piece) {
                      full = !collector.add(number, piece);
                      return !full;
                    }));
      if (full) return std::move(collector).take();
      if (feed == std::string_view::npos) break;
      bytes.remove_prefix(feed + 1);
      if (pending.ends_with('\r')) pending.pop_back();
      if (!collector.add(number++, pending)) return std::move(collector).take();
      pending.clear();
      first = false;
    }
    if (total >= kMatchFileBytes) {
      collector.setMore();
      return std::move(collector).take();
    }
  }
  if (!pending.empty()) collector.add(number, pending);
  return std::move(collector).take();
}

std::optional<Matches> documentMatches(const std::string& path, std::string_view needle) {
  const std::optional<ConcurrencyLimit::Slot> turn = documentReadLimit().enter(kDocumentReadPatience);
  if (!turn) return std::nullopt;
  MatchCollector collector(needle);
  std::int64_t number = 0;
  const Cancellation never;
  const OfficeTextStatus status = forEachOfficeParagraph(
      path, never,
      [&](const OfficeParagraph& piece) {
        if (!piece.continued) ++number;
        return collector.add(number, shownParagraph(piece));
      },
      kMatchPieceBytes);
  if (status == OfficeTextStatus::unreadable || status == OfficeTextStatus::cancelled) return std::nullopt;
  return std::move(collector).take();
}

// A PDF's reading takes its own turn among the PDF readings.
std::optional<Matches> pdfMatches(const std::string& path, std::string_view needle) {
  MatchCollector collector(needle);
  std::int64_t number = 0;
  const Cancellation never;
  const PdfTextStatus status = forEachPdfLine(
      path, never, [&](const PdfLine& line) { return collector.add(++number, line.text, line.page); });
  if (status == PdfTextStatus::unreadable || status == PdfTextStatus::cancelled) return std::nullopt;
  return std::move(collector).take();
}

void writeMatches(httplib::Response& res, const Matches& matches) {
  nlohmann::json lines = nlohmann::json::array();
  for (const MatchLine& line : matches.lines) {
    nlohmann::json at = nlohmann::json::array();
    for (const auto& [start, length] : line.at) at.push_back({start, length});
    nlohmann::json shown = {{"at", std::move(at)}, {"n", line.number}, {"t", line.text}};
    if (line.page > 0) shown["p"] = line.page;
    lines.push_back(std::move(shown));
  }
  writeJSON(res, {{"lines", std::move(lines)}, {"more", matches.more}});
}

void writeError(httplib::Response& res, const char* message) { writeJSON(res, {{"error", message}}); }

}  // namespace

std::optional<MatchLine> matchLine(std::int64_t number, std::string_view line, std::string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::string lowered = toLower(line);
  std::size_t found = lowered.find(needle);
  if (found == std::string::npos) return std::nullopt;

  // Lowering maps each code point (or invalid byte) to one code point, so
  // both texts count the same code points; only the matches shown are
  // placed.
  CodePointCounter loweredAt(lowered);
  const std::size_t first = loweredAt.before(found);
  const std::size_t count = CodePointCounter(lowered).before(lowered.size());
  std::size_t from = 0;
  std::size_t to = count;
  if (count > kMatchLineWidth) {
    from = std::min(first - std::min(first, kMatchLeadIn), count - kMatchLineWidth);
    to = from + kMatchLineWidth;
  }
  MatchLine out;
  out.number = number;
  const std::size_t shift = from > 0 ? 1 : 0;  // the leading "…"
  if (from > 0) out.text = kEllipsis;
  out.text += shownPart(line, from, to);
  if (to < count) out.text += kEllipsis;
  for (; found != std::string::npos; found = lowered.find(needle, found + needle.size())) {
    const std::size_t start = loweredAt.before(found);
    if (start >= to) break;
    const std::size_t end = loweredAt.before(found + needle.size());
    const std::size_t visibleStart = std::max(start, from);
    if (visibleStart < end)
      out.at.emplace_back(visibleStart - from + shift, std::min(end, to) - visibleStart);
  }
  return out;
}

void handleMatches(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> requested = requestedPath(req);
  if (!requested) return refuseRequestedPath(res);
  const std::string& path = *requested;
  const std::string needle = toLower(req.get_param_value("text"));
  if (needle.empty()) return writeError(res, "No text to find");
  if (isTextExtension(extensionOf(path))) {
    const std::optional<Matches> matches = textFileMatches(path, needle);
    if (!matches) return writeError(res, "Cannot open this file");
    return writeMatches(res, *matches);
  }
  if (isOfficeDocument(path)) {
    const std::optional<Matches> matches = documentMatches(path, needle);
    if (!matches) return writeError(res, "Cannot read this document");
    return writeMatches(res, *matches);
  }
  if (isPdfDocument(path)) {
    const std::optional<Matches> matches = pdfMatches(path, needle);
    if (!matches) return writeError(res, "Cannot read this document");
    return writeMatches(res, *matches);
  }
  writeError(res, "Cannot search this kind of file");
}
