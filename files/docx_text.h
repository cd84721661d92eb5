// The text of a word-processor document in Office Open XML form (".docx"):
// its main document part, read from the ZIP archive and made plain text.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/concurrency_limit.h"

// The most bytes of the main document part that are read.
inline constexpr std::size_t kDocumentXmlLimit = 8 * 1024 * 1024;
// The most code points of text that are kept.
inline constexpr std::size_t kDocumentTextLimit = 8000;

// Extracts that run at once; each holds at most kDocumentXmlLimit bytes
// of XML and its text, and many requests for a small archive that expands
// hugely must not multiply that without bound.
inline constexpr int kDocumentExtractsAtOnce = 4;
// How long an extract waits for its turn while that many run.
inline constexpr std::chrono::milliseconds kDocumentExtractPatience{30000};

// The first kDocumentXmlLimit bytes of the archive's first entry, in
// directory order, named exactly "word/document.xml"; a read error ends
// the reading and what arrived is used. nullopt when the file cannot be
// opened as a ZIP archive, holds no such entry, or the entry cannot be
// opened (encrypted, an unknown compression method). The bytes go into one
// buffer, reallocated at most once (when the entry is longer than the
// archive's directory says).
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
// byte counts as one) the rest is cut and `truncated` is set. Works
// inside the XML's own buffer: besides it, only the text returned is held.
DocumentText documentText(std::string xml);

// readDocumentXml and documentText in one, taking its turn among at most
// kDocumentExtractsAtOnce at once in documentExtractLimit(). nullopt when
// the document cannot be read, or no turn came within
// kDocumentExtractPatience.
std::optional<DocumentText> extractDocumentText(const std::string& path);

// The limit shared by every extractDocumentText call.
ConcurrencyLimit& documentExtractLimit();
