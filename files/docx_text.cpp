#include "files/docx_text.h"

#include <algorithm>
#include <utility>

#include "platform/html_entities.h"
#include "platform/unicode.h"
#include "platform/utf.h"
#include "platform/zip_entry.h"
#include "platform/zip_open.h"

namespace {

constexpr std::string_view kMainPart = "word/document.xml";

// Moves text[from, from + length) to text[to, ...), with to <= from: the
// passes below write behind where they read, inside the one buffer.
void moveDown(std::string& text, size_t to, size_t from, size_t length) {
  if (to != from) std::char_traits<char>::move(text.data() + to, text.data() + from, length);
}

// Steps 1 and 2 of documentText: the four written-out tags that mean a
// line feed or a tab.
void markBreaks(std::string& xml) {
  static constexpr std::pair<std::string_view, char> kBreaks[] = {
      {"</w:p>", '\n'}, {"<w:br/>", '\n'}, {"<w:cr/>", '\n'}, {"<w:tab/>", '\t'}};
  size_t read = 0;
  size_t write = 0;
  while (read < xml.size()) {
    const size_t lt = std::min(xml.find('<', read), xml.size());
    moveDown(xml, write, read, lt - read);
    write += lt - read;
    if (lt == xml.size()) break;
    read = lt + 1;
    char mark = '<';
    for (const auto& [tag, replacement] : kBreaks) {
      if (xml.compare(lt, tag.size(), tag) == 0) {
        mark = replacement;
        read = lt + tag.size();
        break;
      }
    }
    xml[write++] = mark;
  }
  xml.resize(write);
}

// Removes every "<", one or more characters other than ">", then ">".
void removeTags(std::string& text) {
  size_t read = 0;
  size_t write = 0;
  while (read < text.size()) {
    const size_t lt = std::min(text.find('<', read), text.size());
    const size_t gt = lt == text.size() ? std::string::npos : text.find('>', lt + 1);
    // Without a closing ">" the rest is text, the "<" included.
    const size_t keepEnd = gt == std::string::npos ? text.size() : lt;
    moveDown(text, write, read, keepEnd - read);
    write += keepEnd - read;
    if (keepEnd == text.size()) break;
    if (gt == lt + 1) {
      text[write++] = '<';
      read = lt + 1;
    } else {
      read = gt + 1;
    }
  }
  text.resize(write);
}

// Steps 5 to 7 of documentText for text that arrives in pieces: runs of
// line feeds collapse, leading white space goes, kDocumentTextLimit code
// points are kept, and the rest is looked at only until something other
// than white space shows that the text was cut.
class TextCut {
 public:
  // False once the text is known to be cut: no more pieces are needed.
  bool take(std::string_view piece) {
    for (size_t pos = 0; pos < piece.size();) {
      size_t length = 1;
      const char32_t cp = decodeUtf8(piece, pos, length);
      const std::string_view bytes = piece.substr(pos, length);
      pos += length;
      lineFeeds_ = cp == U'\n' ? lineFeeds_ + 1 : 0;
      if (lineFeeds_ > 2) continue;
      const bool space = isWhiteSpace(cp);
      if (kept_.empty() && space) continue;
      if (count_ == kDocumentTextLimit) {
        if (space) continue;
        truncated_ = true;
        return false;
      }
      kept_ += bytes;
      ++count_;
    }
    return true;
  }

  DocumentText finish() && {
    if (truncated_) return {std::move(kept_), true};
    return {std::string(trimWhiteSpace(kept_)), false};
  }

 private:
  std::string kept_;
  size_t count_ = 0;      // code points in kept_
  size_t lineFeeds_ = 0;  // line feeds in a row just seen
  bool truncated_ = false;
};

}  // namespace

std::optional<std::string> readDocumentXml(const std::string& path) {
  const ZipArchive zip = openZip(path);
  if (!zip) return std::nullopt;
  unz_file_info64 info;
  if (!goToZipEntry(zip.get(), kMainPart, info)) return std::nullopt;
  std::optional<ZipEntryBytes> xml = readZipEntry(zip.get(), info, kDocumentXmlLimit);
  if (!xml) return std::nullopt;
  return std::move(xml->bytes);
}

DocumentText documentText(std::string xml) {
  markBreaks(xml);
  removeTags(xml);
  TextCut cut;
  forEachDecodedPiece(xml, [&cut](std::string_view piece) { return cut.take(piece); });
  return std::move(cut).finish();
}

std::optional<DocumentText> extractDocumentText(const std::string& path) {
  const std::optional<ConcurrencyLimit::Slot> turn = documentExtractLimit().enter(kDocumentExtractPatience);
  if (!turn) return std::nullopt;
  std::optional<std::string> xml = readDocumentXml(path);
  if (!xml) return std::nullopt;
  return documentText(std::move(*xml));
}

ConcurrencyLimit& documentExtractLimit() {
  static ConcurrencyLimit limit(kDocumentExtractsAtOnce);
  return limit;
}
