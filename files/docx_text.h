// The text of a word-processor document in Office Open XML form (".docx"):
// its main document part, read from the ZIP archive and made plain text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The most bytes of the main document part that are read.
inline constexpr std::size_t kDocumentXmlLimit = 8 * 1024 * 1024;
// The most code points of text that are kept.
inline constexpr std::size_t kDocumentTextLimit = 8000;

// The first kDocumentXmlLimit bytes of the archive's first entry, in
// directory order, named exactly "word/document.xml"; a read error ends
// the reading and what arrived is used. nullopt when the file cannot be
// opened as a ZIP archive, holds no such entry, or the entry cannot be
// opened (encrypted, an unknown compression method).
std::optional<std::string> readDocumentXml(const std::string& path);

struct DocumentText {
  std::string text;
  bool truncated = false;
};

// The document's text: paragraph ends ("</w:p>"), line breaks ("<w:br/>")
// and carriage returns ("<w:cr/>") become line feeds and "<w:tab/>" a tab,
// written exactly so; every other tag goes; character references are
// decoded as in HTML; runs of three or more line feeds become two; white
// space at both ends goes. Past kDocumentTextLimit code points (an invalid
// byte counts as one) the rest is cut and `truncated` is set.
DocumentText documentText(std::string_view xml);
