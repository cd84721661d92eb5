#include "files/document_peek.h"

#include <string_view>
#include <utility>

#include "core/cancel.h"
#include "platform/utf.h"
#include "search/office_text.h"

namespace {

// Keeps the text handed to it up to kDocumentPeekLimit code points.
class ExtractCut {
 public:
  // False once text past the limit was offered: nothing more is needed.
  bool take(std::string_view piece) {
    for (size_t pos = 0; pos < piece.size();) {
      if (count_ == kDocumentPeekLimit) {
        peek_.truncated = true;
        return false;
      }
      size_t length = 1;
      decodeUtf8(piece, pos, length);
      peek_.text += piece.substr(pos, length);
      if (piece[pos] == '\n') ++line_;
      pos += length;
      ++count_;
    }
    return true;
  }

  // Notes that a paragraph starts at the end of the text kept so far, if
  // any of it will be kept.
  void startParagraph() {
    if (count_ < kDocumentPeekLimit) peek_.paragraphLines.push_back(line_);
  }

  bool empty() const { return peek_.text.empty(); }
  DocumentPeek finish() && { return std::move(peek_); }

 private:
  DocumentPeek peek_;
  size_t count_ = 0;      // code points in peek_.text
  std::int64_t line_ = 1;  // the line the end of peek_.text is on
};

}  // namespace

ConcurrencyLimit& documentReadLimit() {
  static ConcurrencyLimit limit(kDocumentReadsAtOnce);
  return limit;
}

std::optional<DocumentPeek> peekDocument(const std::string& path) {
  const std::optional<ConcurrencyLimit::Slot> turn = documentReadLimit().enter(kDocumentReadPatience);
  if (!turn) return std::nullopt;
  ExtractCut cut;
  const Cancellation never;
  const OfficeTextStatus status = forEachOfficeParagraph(path, never, [&cut](const OfficeParagraph& paragraph) {
    if (!cut.empty() && !cut.take("\n")) return false;
    cut.startParagraph();
    return cut.take(shownParagraph(paragraph));
  });
  if (status == OfficeTextStatus::unreadable) return std::nullopt;
  return std::move(cut).finish();
}
