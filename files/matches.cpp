/*
 * Lists the places in one file where a text occurs. The route handler folds the wanted text once,
 * chooses a reader by the kind of file the path names, and writes what the reader gathered as
 * JSON. Each reader numbers its lines or paragraphs and hands them to a collector of its own; a
 * false answer from the collector ends the reading early. A reader returns nullopt when it has no
 * answer to give, which the handler turns into an error message.
 */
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

// Gathers matching lines up to kMaxMatchLines; one more sets `more`.
class MatchCollector {
 public:
  // The needle must already be in the form toCompared gives, with the same ignoreAccents, since it
  // goes to matchLine as it is.
  MatchCollector(std::string_view needle, bool ignoreAccents)
      : needle_(needle), ignoreAccents_(ignoreAccents) {}

  // False once the list is full and a further match was seen.
  bool add(std::int64_t number, std::string_view line, std::int64_t page = 0) {
    std::optional<MatchLine> found = matchLine(number, line, needle_, ignoreAccents_);
    // A line without a match asks for more even when the list is full, so reading goes on until a
    // further match proves that something was left out.
    if (!found) return true;
    found->page = page;
    // With 200 lines held, the 201st match is dropped and sets `more`; 200 matches alone do not
    // set it here.
    if (matches_.lines.size() == kMaxMatchLines) {
      matches_.more = true;
      return false;
    }
    matches_.lines.push_back(std::move(*found));
    return true;
  }

  void setMore() { matches_.more = true; }
  // Callable only on an rvalue, as the list is moved out and the collector is spent afterwards.
  Matches take() && { return std::move(matches_); }

 private:
  std::string needle_;
  bool ignoreAccents_;
  Matches matches_;
};

// Lines are put together in `pending` across chunks, so a line or a match split between two reads
// is still seen whole.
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
    // Zero or a negative count ends the reading, and the matches gathered so far still make the
    // answer.
    if (got <= 0) break;
    total += got;
    std::string_view bytes(chunk, static_cast<std::size_t>(got));
    while (!bytes.empty()) {
      const std::size_t feed = bytes.find('\n');
      // Without a line feed `feed` is npos, and the whole rest of the chunk joins the unfinished
      // line.
      pending.append(bytes.substr(0, std::min(feed, bytes.size())));
      // A read may bring fewer bytes than the mark has, so the test waits until `pending` is long
      // enough to decide.
      if (first && pending.size() >= kByteOrderMark.size()) {
        if (pending.starts_with(kByteOrderMark)) pending.erase(0, kByteOrderMark.size());
        first = false;
      }
      bool full = false;
      // Keeps a very long line from growing `pending` without bound: the part already cut is
      // erased and the tail waits for more bytes. `number` stays as it is, since the line has not
      // ended. The return value is a length, so `full` carries the collector's refusal out of the
      // callback.
      pending.erase(0, cutIntoPieces(pending, kMatchPieceBytes, false, [&](std::string_view piece) {
                      full = !collector.add(number, piece);
                      return !full;
                    }));
      if (full) return std::move(collector).take();
      if (feed == std::string_view::npos) break;
      bytes.remove_prefix(feed + 1);
      // Looked at only once the line feed is found, so a pair split between reads works: "a\r"
      // ending one chunk and "\n" starting the next give "a".
      if (pending.ends_with('\r')) pending.pop_back();
      if (!collector.add(number++, pending)) return std::move(collector).take();
      pending.clear();
      // A first line shorter than the mark ends the wait too; otherwise a later line would be
      // tested for it.
      first = false;
    }
    // Checked once per chunk, so the total may pass the limit by less than one chunk. The
    // unfinished line in `pending` is not searched.
    if (total >= kMatchFileBytes) {
      collector.setMore();
      return std::move(collector).take();
    }
  }
  // The last line may lack a line feed. Nothing follows it, so the collector's answer is not
  // needed.
  if (!pending.empty()) collector.add(number, pending);
  return std::move(collector).take();
}

std::optional<Matches> documentMatches(const std::string& path, std::string_view needle, bool ignoreAccents) {
  // The slot is held until the function returns, so the whole reading counts against the limit.
  // Getting none gives nullopt, as an unreadable document does.
  const std::optional<ConcurrencyLimit::Slot> turn = documentReadLimit().enter(kDocumentReadPatience);
  if (!turn) return std::nullopt;
  MatchCollector collector(needle, ignoreAccents);
  std::int64_t number = 0;
  const Cancellation never;
  const OfficeTextStatus status = forEachOfficeParagraph(
      path, never,
      [&](const OfficeParagraph& piece) {
        // Later pieces of a paragraph keep its number: one cut in three and then a short one are
        // numbered 1, 1, 1, 2.
        if (!piece.continued) ++number;
        return collector.add(number, shownParagraph(piece));
      },
      kMatchPieceBytes);
  // Any other status keeps the matches, so a reading that a full collector stopped still answers.
  if (status == OfficeTextStatus::unreadable || status == OfficeTextStatus::cancelled) return std::nullopt;
  return std::move(collector).take();
}

// A PDF's reading takes its own turn among the PDF readings.
std::optional<Matches> pdfMatches(const std::string& path, std::string_view needle, bool ignoreAccents) {
  MatchCollector collector(needle, ignoreAccents);
  std::int64_t number = 0;
  const Cancellation never;
  // Every line raises the number, matching or not, so it is the line's place in the document and
  // does not restart on a new page.
  const PdfTextStatus status = forEachPdfLine(
      path, never, [&](const PdfLine& line) { return collector.add(++number, line.text, line.page); });
  if (status == PdfTextStatus::unreadable || status == PdfTextStatus::cancelled) return std::nullopt;
  return std::move(collector).take();
}

void writeMatches(httplib::Response& res, const Matches& matches) {
  nlohmann::json lines = nlohmann::json::array();
  for (const MatchLine& line : matches.lines) {
    nlohmann::json at = nlohmann::json::array();
    // Matches of length 3 at 0 and 8 become [[0,3],[8,3]].
    for (const auto& [start, length] : line.at) at.push_back({start, length});
    nlohmann::json shown = {{"at", std::move(at)}, {"n", line.number}, {"t", line.text}};
    // Only the PDF reader passes a page; for the others it stays 0 and "p" is left out.
    if (line.page > 0) shown["p"] = line.page;
    lines.push_back(std::move(shown));
  }
  writeJSON(res, {{"lines", std::move(lines)}, {"more", matches.more}});
}

void writeError(httplib::Response& res, const char* message) { writeJSON(res, {{"error", message}}); }

}  // namespace

void handleMatches(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> requested = requestedPath(req);
  if (!requested) return refuseRequestedPath(res);
  const std::string& path = *requested;
  // As in a search's criteria, accents count unless told otherwise.
  const bool ignoreAccents = req.get_param_value("accents") == "false";
  // Tested for emptiness after folding, because the folded form is what gets compared. A missing
  // parameter reads as empty and ends here too.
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
