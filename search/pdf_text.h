// The text of PDF documents as a reader sees it, line by line in reading
// order, page by page, read by the PDF library's text layout (poppler).
// Used by content search and the list of matches in a file, like the
// office documents' text (search/office_text.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "core/concurrency_limit.h"

// The most bytes of text handed over from one document, as for the office
// documents: text beyond it is not read.
inline constexpr std::size_t kPdfTextLimit = 64 * 1024 * 1024;
// The most characters one page may show; a real page shows a few thousand.
inline constexpr std::size_t kPdfPageCharLimit = 256 * 1024;
// The longest one document is read: a page whose drawing never ends, or a
// document of tens of thousands of pages, must not hold a search's thread.
// Long enough for a manual of a few thousand pages.
inline constexpr std::chrono::milliseconds kPdfTimeBudget{10000};
// Readings of a PDF that run at once, across searches and requests; each
// holds one page's text and the document's cross-reference table.
inline constexpr int kPdfReadsAtOnce = 4;
// Larger files are not read: the library keeps a table entry for every
// object the file holds, so its memory grows with the file.
inline constexpr std::int64_t kPdfFileLimit = 1024LL * 1024 * 1024;

// The turns that every reading of a PDF takes (forEachPdfLine).
ConcurrencyLimit& pdfReadLimit();

// True when the path's extension, ignoring case, is ".pdf".
bool isPdfDocument(std::string_view path);

// One line of a page: its words joined by single spaces where the page
// shows a gap, trimmed and never blank. Ligatures are given as their
// letters ("ﬁ" as "fi") and control characters as spaces.
struct PdfLine {
  std::int64_t page = 0;  // from 1
  std::string_view text;
};

enum class PdfTextStatus {
  complete,    // every line was handed over
  stopped,     // `take` asked to stop
  unreadable,  // cannot be opened, not a PDF, damaged beyond repair,
               // encrypted with a password that is not empty, larger than
               // kPdfFileLimit, more text than kPdfTextLimit or a page of
               // more than kPdfPageCharLimit characters, or still being
               // read when kPdfTimeBudget ran out
  cancelled,   // `cancel` fired; it is checked between pages and while a
               // page is drawn
};

// Hands the lines of the PDF at `path` to `take`, page by page in reading
// order (one column after the other); each view lasts only during its
// call. Lines handed over before the document proves unreadable stand.
// Waits for its turn among kPdfReadsAtOnce readings (returning `cancelled`
// when `cancel` fires meanwhile). Safe on any number of threads at once.
PdfTextStatus forEachPdfLine(const std::string& path, const Cancellation& cancel,
                             const std::function<bool(const PdfLine&)>& take);
