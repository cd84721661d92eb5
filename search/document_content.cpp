/*
 * Searches an office document one paragraph at a time, so a needle that would span two paragraphs
 * is not found.
 */
#include "search/document_content.h"

#include "search/office_text.h"

bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel,
                      ContentScratch& scratch) {
  if (needle.empty()) return false;
  bool found = false;
  forEachOfficeParagraph(path, cancel, [&](const OfficeParagraph& paragraph) {
    found = textContains(paragraph.text, needle, scratch);
    return !found;
  });
  return found;
}
