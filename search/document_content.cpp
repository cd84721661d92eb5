#include "search/document_content.h"

#include "platform/memsearch.h"
#include "platform/unicode.h"
#include "search/office_text.h"

bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel) {
  if (needle.empty()) return false;
  bool found = false;
  std::string lowered;
  forEachOfficeParagraph(path, cancel, [&](const OfficeParagraph& paragraph) {
    lowered.clear();
    appendLower(lowered, paragraph.text);
    found = containsBytes(lowered, needle);
    return !found;
  });
  return found;
}
