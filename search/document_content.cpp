#include "search/document_content.h"

#include "search/match_line.h"
#include "search/office_text.h"
#include "search/pdf_text.h"

bool isTextDocument(std::string_view path) { return isOfficeDocument(path) || isPdfDocument(path); }

bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel,
                      ContentScratch& scratch, bool ignoreAccents, std::string* firstParagraph) {
  if (needle.empty()) return false;
  bool found = false;
  // A hit carries the paragraph or line as the list of matches shows it.
  const auto keep = [&](std::string_view shown) { *firstParagraph = shownLine(shown, needle, ignoreAccents); };
  if (isPdfDocument(path)) {
    forEachPdfLine(path, cancel, [&](const PdfLine& line) {
      found = textContains(line.text, needle, scratch, ignoreAccents);
      if (found && firstParagraph) keep(line.text);
      return !found;
    });
    return found;
  }
  forEachOfficeParagraph(path, cancel, [&](const OfficeParagraph& paragraph) {
    found = textContains(paragraph.text, needle, scratch, ignoreAccents);
    if (found && firstParagraph) keep(shownParagraph(paragraph));
    return !found;
  });
  return found;
}
