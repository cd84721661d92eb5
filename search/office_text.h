// The text of office documents as paragraphs in reading order: Word, Excel
// and PowerPoint files in Office Open XML form and the three OpenDocument
// kinds. Used by content search and the list of matches in a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"

// The most bytes of XML read from one document, all its parts together:
// both the sizes the archive's directory states and the bytes that actually
// arrive must stay within it.
inline constexpr std::size_t kOfficeXmlLimit = 16 * 1024 * 1024;
// The most bytes of text handed over from one document: a workbook's cells
// can name one long shared string again and again, so text can outgrow the
// XML it came from.
inline constexpr std::size_t kOfficeTextLimit = 4 * kOfficeXmlLimit;

// Paragraphs handed whole, however long.
inline constexpr std::size_t kWholeParagraphs = SIZE_MAX;

// The extensions of the documents read, lower-case with their dot:
// ".docx", ".xlsx", ".pptx", ".odt", ".ods" and ".odp".
std::vector<std::string_view> officeDocumentExtensions();

// True when the path's extension, ignoring case, is one of
// officeDocumentExtensions().
bool isOfficeDocument(std::string_view path);

// One paragraph: its text, trimmed of white space and never blank, with
// tabs and line breaks inside it as "\t" and "\n". A spreadsheet cell has
// a label, "Sheet!A1", that says where it stands; other paragraphs have
// none. When paragraphs are handed in pieces, each piece of a long one
// comes as a paragraph of its own (never empty, but trimmed only at the
// paragraph's ends), with the paragraph's label, the second and later
// `continued`.
struct OfficeParagraph {
  std::string_view label;
  std::string_view text;
  bool continued = false;
};

// The paragraph as a reader sees it: "label: text", or the text alone.
std::string shownParagraph(const OfficeParagraph& paragraph);

enum class OfficeTextStatus {
  complete,    // every paragraph was handed over
  stopped,     // `take` asked to stop
  unreadable,  // not an archive, an encrypted or broken part, a missing main
               // part, more XML than kOfficeXmlLimit or more text than
               // kOfficeTextLimit
  cancelled,   // `cancel` fired; it is checked before each part is read
};

// Hands the paragraphs of the document at `path` to `take` in order; each
// view lasts only during its call. Word: the main text, then headers and
// footers (by number), footnotes, endnotes and comments; a note reference
// reads as its number. Excel: sheet by sheet in the workbook's order, every
// cell with a value (a string, shared, inline or a formula's; a number or
// date as stored; TRUE or FALSE), row by row, then the sheet's comments
// labelled "Sheet!A1 comment". PowerPoint: slides by number, each followed
// by the notes page its relationships name; notes pages no slide names
// last. OpenDocument: every paragraph and heading of
// content.xml, table cells included, and for a text the headers and
// footers of its page styles. A paragraph inside another (a note's body, a
// comment's text, a text box or frame) comes as one of its own after it;
// a comment's author and date and an image's title and description are
// left out. Paragraphs handed over before a part proves unreadable stand.
// Safe on any number of threads at once.
//
// A paragraph longer than pieceBytes (at least 4; a smaller value counts
// as 4) is handed in pieces as cutIntoPieces (platform/utf.h) cuts it,
// each as soon as it has been read, so that no more than a piece of it is
// held (one inside another is held until the one around it ends): the
// first piece without the paragraph's leading white space, the last
// without its trailing white space, white space at a cut kept (a piece may
// be blank). Their text together, trimmed, is the paragraph's. The pieces
// of a paragraph that its part leaves unfinished, which whole would not
// come at all, stand. By default paragraphs come whole.
OfficeTextStatus forEachOfficeParagraph(const std::string& path, const Cancellation& cancel,
                                        const std::function<bool(const OfficeParagraph&)>& take,
                                        std::size_t pieceBytes = kWholeParagraphs);
