#include "files/matches.h"

#include <algorithm>

#include "core/cancel.h"
#include "core/reply.h"
#include "files/content_type.h"
#include "files/document_peek.h"
#include "files/requested_path.h"
#include "files/text_peek.h"
#include "platform/accent_fold.h"
#include "platform/file_reader.h"
#include "platform/utf.h"
#include "search/office_text.h"
#include "search/pdf_text.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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
  MatchCollector(std::string_view needle, bool ignoreAccents)
      : needle_(needle), ignoreAccents_(ignoreAccents) {}

  // False once the list is full and a further match was seen.
  bool add(std::int64_t number, std::string_view line, std::int64_t page = 0) {
    std::optional<MatchLine> found = matchLine(number, line, needle_, ignoreAccents_);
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
  bool ignoreAccents_;
  Matches matches_;
};

std::optional<Matches> textFileMatches(const std::string& path, std::string_view needle, bool ignoreAccents) {
  std::optional<FileReader> file = FileReader::open(path);
  if (!file) return std::nullopt;
  MatchCollector collector(needle, ignoreAccents);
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

std::optional<Matches> documentMatches(const std::string& path, std::string_view needle, bool ignoreAccents) {
  const std::optional<ConcurrencyLimit::Slot> turn = documentReadLimit().enter(kDocumentReadPatience);
  if (!turn) return std::nullopt;
  MatchCollector collector(needle, ignoreAccents);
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
std::optional<Matches> pdfMatches(const std::string& path, std::string_view needle, bool ignoreAccents) {
  MatchCollector collector(needle, ignoreAccents);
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

namespace {

// A line as the search compares it, with where each of its code points
// (an invalid byte counting as one) begins there: starts[k] is the byte
// offset of the fold of code point k, starts.back() the folded length. A
// code point may fold to several, or with accents ignored to none.
struct FoldedLine {
  std::string text;
  std::vector<std::size_t> starts;

  // The code point whose fold holds byte `at`, the first of those that
  // fold to nothing before it being left out.
  std::size_t holding(std::size_t at) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  }
  // The code point after a match ending at byte `at`: the marks folded
  // away after its last letter belong to it.
  std::size_t after(std::size_t at) const {
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
    while (k + 1 < starts.size() && starts[k + 1] == starts[k]) ++k;
    return k;
  }
};

FoldedLine foldLine(std::string_view line, bool ignoreAccents) {
  FoldedLine out;
  out.text.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    std::size_t length = 1;
    decodeUtf8(line, pos, length);
    out.starts.push_back(out.text.size());
    appendCompared(out.text, line.substr(pos, length), ignoreAccents);
    pos += length;
  }
  out.starts.push_back(out.text.size());
  return out;
}

}  // namespace

std::optional<MatchLine> matchLine(std::int64_t number, std::string_view line, std::string_view needle,
                                   bool ignoreAccents) {
  if (needle.empty()) return std::nullopt;
  if (toCompared(line, ignoreAccents).find(needle) == std::string::npos) return std::nullopt;
  const FoldedLine folded = foldLine(line, ignoreAccents);
  std::size_t found = folded.text.find(needle);

  // Only the matches shown are placed, in code points of the line.
  const std::size_t first = folded.holding(found);
  const std::size_t count = folded.starts.size() - 1;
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
  for (; found != std::string::npos; found = folded.text.find(needle, found + needle.size())) {
    const std::size_t start = folded.holding(found);
    if (start >= to) break;
    const std::size_t end = folded.after(found + needle.size());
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
  // As in a search's criteria, accents count unless told otherwise.
  const bool ignoreAccents = req.get_param_value("accents") == "false";
  const std::string needle = toCompared(req.get_param_value("text"), ignoreAccents);
  if (needle.empty()) return writeError(res, "No text to find");
  if (isTextExtension(extensionOf(path))) {
    const std::optional<Matches> matches = textFileMatches(path, needle, ignoreAccents);
    if (!matches) return writeError(res, "Cannot open this file");
    return writeMatches(res, *matches);
  }
  if (isOfficeDocument(path)) {
    const std::optional<Matches> matches = documentMatches(path, needle, ignoreAccents);
    if (!matches) return writeError(res, "Cannot read this document");
    return writeMatches(res, *matches);
  }
  if (isPdfDocument(path)) {
    const std::optional<Matches> matches = pdfMatches(path, needle, ignoreAccents);
    if (!matches) return writeError(res, "Cannot read this document");
    return writeMatches(res, *matches);
  }
  writeError(res, "Cannot search this kind of file");
}
