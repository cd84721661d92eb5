#include "search/document_content.h"

#include "search/office_text.h"
#include "search/pdf_text.h"

bool isTextDocument(std::string_view path) { return isOfficeDocument(path) || isPdfDocument(path); }

bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel,
                      ContentScratch& scratch, bool ignoreAccents) {
  if (needle.empty()) return false;
  bool found = false;
  if (isPdfDocument(path)) {
    forEachPdfLine(path, cancel, [&](const PdfLine& line) {
      found = textContains(line.text, needle, scratch, ignoreAccents);
      return !found;
    });
    return found;
  }
  forEachOfficeParagraph(path, cancel, [&](const OfficeParagraph& paragraph) {
    found = textContains(paragraph.text, needle, scratch, ignoreAccents);
    return !found;
  });
  return found;
}
