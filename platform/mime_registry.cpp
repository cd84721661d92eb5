/*
 * Looks up an extension in text of the mime.types format. The text is taken line by line;
 * forEachWord hands each word to a callback that keeps the first as the type and compares the
 * others with the extension.
 */
#include "platform/mime_registry.h"

namespace {

// Counting '\r' as blank keeps it off the last word of a CRLF line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Splits one line into its white-space separated words, stopping at "#".
template <typename Visit>
void forEachWord(std::string_view line, Visit visit) {
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    size_t end = pos;
    while (end < line.size() && !isBlank(line[end])) ++end;
    // A false return from `visit` ends the line early.
    if (end > pos && !visit(line.substr(pos, end - pos))) return;
    pos = end;
  }
}

}  // namespace

std::optional<std::string> findInMimeTypes(std::string_view fileText, std::string_view extension) {
  if (extension.size() < 2 || extension[0] != '.') return std::nullopt;
  const std::string_view bare = extension.substr(1);
  while (!fileText.empty()) {
    const size_t newline = fileText.find('\n');
    const std::string_view line = fileText.substr(0, newline);
    fileText = newline == std::string_view::npos ? std::string_view() : fileText.substr(newline + 1);
    std::string_view type;
    std::optional<std::string> found;
    // For ".md" and the line "text/markdown md markdown", the first word becomes the type, "md"
    // matches and the third word is not visited.
    forEachWord(line, [&](std::string_view word) {
      if (type.empty()) {
        type = word;
        return true;
      }
      if (equalAsciiFold(word, bare)) found = std::string(type);
      return !found;
    });
    if (found) return found;
  }
  return std::nullopt;
}
