/*
 * Feeds the text of a PDF or office document piece by piece to a callback, and builds the
 * substring search on that stream. The path alone picks the reader: whatever is not a PDF goes to
 * the office one. Each piece comes with a function that builds its display form, so only a caller
 * that wants it pays for it.
 */
#include "search/document_content.h"

#include "search/match_line.h"
#include "search/office_text.h"
#include "search/pdf_text.h"

bool isTextDocument(std::string_view path) { return isOfficeDocument(path) || isPdfDocument(path); }

DocumentTextStatus forEachDocumentText(
    const std::string& path, const Cancellation& cancel,
    const std::function<bool(std::string_view text, const std::function<std::string()>& shown)>& take) {
  // Tells a stop that take asked for from a failure or cancellation, as the reader's status is
  // only checked for complete.
  bool stopped = false;
  if (isPdfDocument(path)) {
    const PdfTextStatus status = forEachPdfLine(path, cancel, [&](const PdfLine& line) {
      // The inner function borrows the line by reference, so take must call it before returning
      // and not keep it.
      stopped = !take(line.text, [&] { return std::string(line.text); });
      return !stopped;
    });
    return status == PdfTextStatus::complete ? DocumentTextStatus::complete
           : stopped                         ? DocumentTextStatus::stopped
                                             : DocumentTextStatus::failed;
  }
  const OfficeTextStatus status = forEachOfficeParagraph(path, cancel, [&](const OfficeParagraph& paragraph) {
    stopped = !take(paragraph.text, [&] { return shownParagraph(paragraph); });
    return !stopped;
  });
  return status == OfficeTextStatus::complete ? DocumentTextStatus::complete
         : stopped                            ? DocumentTextStatus::stopped
                                              : DocumentTextStatus::failed;
}

bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel,
                      ContentScratch& scratch, bool ignoreAccents, std::string* firstParagraph) {
  if (needle.empty()) return false;
  bool found = false;
  // The status is dropped: a failure after two pieces without a match gives false, just like a
  // full reading without one.
  forEachDocumentText(path, cancel, [&](std::string_view text, const std::function<std::string()>& shown) {
    found = textContains(text, needle, scratch, ignoreAccents);
    // A hit carries the paragraph or line as the list of matches shows it.
    if (found && firstParagraph) *firstParagraph = shownLine(shown(), needle, ignoreAccents);
    // Stopping at the hit also keeps the next piece from overwriting found.
    return !found;
  });
  return found;
}
