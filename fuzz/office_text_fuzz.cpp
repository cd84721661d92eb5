// Office documents as a user's disk may hold them: the input is read as an
// archive of each of the six kinds, through a file as a search reads one.
// Every paragraph handed over is trimmed and not blank, and all of them
// together stay within the text limit; handed in small pieces, they come
// back the same once each one's pieces are joined and trimmed (with, in
// between, those that a part left unfinished, which come whole as none); the
// preview's extract of the same file keeps to its code-point limit and
// says it was cut only there.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/document_peek.h"
#include "fuzz/input_file.h"
#include "platform/unicode.h"
#include "platform/utf.h"
#include "search/office_text.h"

namespace {

// A small piece size, so that many paragraphs are cut.
constexpr std::size_t kFuzzPieceBytes = 5;

struct Paragraph {
  std::string label;
  std::string text;
  bool operator==(const Paragraph&) const = default;
};

// The paragraphs, each joined from its pieces and trimmed, match the
// whole ones in order.
void checkPieces(const std::string& path, const std::vector<Paragraph>& whole) {
  std::vector<Paragraph> joined;
  const Cancellation running;
  const auto take = [&joined](const OfficeParagraph& piece) {
    if (piece.text.empty() || piece.text.size() > kFuzzPieceBytes || (piece.continued && joined.empty()) ||
        (piece.continued && piece.label != joined.back().label))
      std::abort();
    if (!piece.continued) joined.push_back({std::string(piece.label), {}});
    joined.back().text += piece.text;
    return true;
  };
  if (forEachOfficeParagraph(path, running, take, kFuzzPieceBytes) != OfficeTextStatus::complete) return;
  std::size_t matched = 0;
  for (Paragraph& paragraph : joined) {
    paragraph.text = std::string(trimWhiteSpace(paragraph.text));
    if (matched < whole.size() && paragraph == whole[matched]) ++matched;
  }
  if (matched != whole.size()) std::abort();
}

void checkPeek(const std::string& path) {
  const std::optional<DocumentPeek> peek = peekDocument(path);
  if (!peek) return;
  std::size_t codePoints = 0;
  for (std::size_t pos = 0; pos < peek->text.size(); ++codePoints) {
    std::size_t length = 1;
    decodeUtf8(peek->text, pos, length);
    pos += length;
  }
  if (codePoints > kDocumentPeekLimit || (peek->truncated && codePoints != kDocumentPeekLimit)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* extension : {".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp"}) {
    const std::string& path = inputFile(extension);
    writeInput(path, data, size);
    const Cancellation running;
    std::size_t total = 0;
    std::vector<Paragraph> whole;
    const OfficeTextStatus status =
        forEachOfficeParagraph(path, running, [&](const OfficeParagraph& paragraph) {
          if (paragraph.text.empty() || trimWhiteSpace(paragraph.text).size() != paragraph.text.size())
            std::abort();
          total += paragraph.text.size();
          whole.push_back({std::string(paragraph.label), std::string(paragraph.text)});
          return true;
        });
    if (total > kOfficeTextLimit) std::abort();
    if (status == OfficeTextStatus::complete) checkPieces(path, whole);
    checkPeek(path);
  }
  return 0;
}
