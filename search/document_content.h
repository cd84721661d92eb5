// Content search inside documents: the text of office documents and PDFs,
// not their bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "search/content.h"

// True when the path names a document read by its text: an office document
// (search/office_text.h) or a PDF (search/pdf_text.h).
bool isTextDocument(std::string_view path);

// True when a paragraph of the office document at path (search/office_text.h),
// or a line of the PDF (search/pdf_text.h), lower-cased per code point as the
// byte search lowers a file, contains needle. needle must already be
// lower-cased so (and rid of its accents with ignoreAccents, which compares
// the text so). False for an empty
// needle, an unreadable document, and once `cancel` fires. Stops at the
// first match. Given `firstParagraph`, a match sets it to the paragraph
// ("label: text" for a cell) or PDF line that holds it as matchLine
// (search/match_line.h) shows it. Safe on any number of threads at once,
// each with its own scratch.
bool documentContains(const std::string& path, std::string_view needle, const Cancellation& cancel,
                      ContentScratch& scratch, bool ignoreAccents = false, std::string* firstParagraph = nullptr);

// How a reading of a document's text ended.
enum class DocumentTextStatus {
  complete,  // every paragraph or line was handed over
  stopped,   // `take` asked to stop
  failed,    // unreadable (see OfficeTextStatus, PdfTextStatus), or `cancel` fired
};

// Hands the text of the office document or PDF at path to `take`, as
// documentContains searches it: each paragraph (office) or line (PDF) in
// turn, with a function that makes it as a hit shows it. `take` returns
// false to stop. Paragraphs handed over before a failure stand. Safe on
// any number of threads at once.
DocumentTextStatus forEachDocumentText(
    const std::string& path, const Cancellation& cancel,
    const std::function<bool(std::string_view text, const std::function<std::string()>& shown)>& take);
