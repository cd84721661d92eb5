// The quick preview of an office document: its paragraphs exactly as
// content search and the list of matches read them (search/office_text.h),
// one to a line, cut to a short extract; and the turns that every reading
// of a whole document for a request waits for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/concurrency_limit.h"

// The most code points of text an extract holds.
inline constexpr std::size_t kDocumentPeekLimit = 8000;

// Readings of a document for a request (a preview, a list of matches) that
// run at once; each holds up to kOfficeXmlLimit bytes of XML and its text,
// and many requests for a small archive that expands hugely must not
// multiply that without bound.
inline constexpr int kDocumentReadsAtOnce = 4;
// How long a reading waits for its turn while that many run.
inline constexpr std::chrono::milliseconds kDocumentReadPatience{30000};

// The limit shared by peekDocument and the list of matches.
ConcurrencyLimit& documentReadLimit();

struct DocumentPeek {
  std::string text;
  bool truncated = false;
  // The line of `text`, from 1, on which each paragraph starts, for the
  // paragraphs that start within it: a paragraph's line breaks make lines
  // of their own, so the list of matches' paragraph numbers are no lines.
  std::vector<std::int64_t> paragraphLines;
};

// The paragraphs of the office document at `path` in their shown form
// (a spreadsheet cell with its label), joined by line feeds: the first
// kDocumentPeekLimit code points of that text (an invalid byte counts as
// one), `truncated` when more followed, which is then not read. Takes its
// turn in documentReadLimit(). nullopt when the document cannot be read
// (as forEachOfficeParagraph says) or no turn came within
// kDocumentReadPatience. Safe on any number of threads at once.
std::optional<DocumentPeek> peekDocument(const std::string& path);
