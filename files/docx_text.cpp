#include "files/docx_text.h"

#include <algorithm>
#include <utility>

#include "files/html_entities.h"
#include "platform/unicode.h"
#include "platform/utf.h"
#include "platform/zip_open.h"

namespace {

constexpr std::string_view kMainPart = "word/document.xml";

// Closes the archive's open entry on every way out of the reading.
class OpenEntry {
 public:
  explicit OpenEntry(void* zip) : zip_(zip), open_(unzOpenCurrentFile(zip) == UNZ_OK) {}
  ~OpenEntry() {
    if (open_) unzCloseCurrentFile(zip_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  bool isOpen() const { return open_; }

 private:
  void* zip_;
  bool open_;
};

// Moves to the first entry named kMainPart; false when there is none or
// the directory cannot be read. Sets `encrypted` for the entry found.
bool findMainPart(void* zip, bool& encrypted) {
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.size_filename != kMainPart.size()) continue;
    char name[kMainPart.size() + 1];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (std::string_view(name, kMainPart.size()) == kMainPart) {
      encrypted = (info.flag & 1) != 0;
      return true;
    }
  }
  return false;
}

// Steps 1 and 2 of documentText: the four written-out tags that mean a
// line feed or a tab.
std::string markBreaks(std::string_view xml) {
  static constexpr std::pair<std::string_view, char> kBreaks[] = {
      {"</w:p>", '\n'}, {"<w:br/>", '\n'}, {"<w:cr/>", '\n'}, {"<w:tab/>", '\t'}};
  std::string out;
  out.reserve(xml.size());
  size_t pos = 0;
  while (pos < xml.size()) {
    const size_t lt = xml.find('<', pos);
    out.append(xml.substr(pos, lt - pos));
    if (lt == std::string_view::npos) break;
    pos = lt + 1;
    char mark = '<';
    for (const auto& [tag, replacement] : kBreaks) {
      if (xml.substr(lt, tag.size()) == tag) {
        mark = replacement;
        pos = lt + tag.size();
        break;
      }
    }
    out += mark;
  }
  return out;
}

// Removes every "<", one or more characters other than ">", then ">".
std::string removeTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lt = text.find('<', pos);
    out.append(text.substr(pos, lt - pos));
    if (lt == std::string_view::npos) break;
    const size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) {
      out.append(text.substr(lt));
      break;
    }
    if (gt == lt + 1) {
      out += '<';
      pos = lt + 1;
    } else {
      pos = gt + 1;
    }
  }
  return out;
}

std::string collapseLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t run = 0;
  for (char c : text) {
    run = c == '\n' ? run + 1 : 0;
    if (run <= 2) out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> readDocumentXml(const std::string& path) {
  const ZipArchive zip = openZip(path);
  if (!zip) return std::nullopt;
  bool encrypted = false;
  if (!findMainPart(zip.get(), encrypted) || encrypted) return std::nullopt;
  const OpenEntry entry(zip.get());
  if (!entry.isOpen()) return std::nullopt;
  std::string xml;
  char buffer[65536];
  while (xml.size() < kDocumentXmlLimit) {
    const unsigned want = static_cast<unsigned>(std::min(sizeof buffer, kDocumentXmlLimit - xml.size()));
    const int got = unzReadCurrentFile(zip.get(), buffer, want);
    if (got <= 0) break;
    xml.append(buffer, static_cast<size_t>(got));
  }
  return xml;
}

DocumentText documentText(std::string_view xml) {
  const std::string text = collapseLineFeeds(decodeHtmlEntities(removeTags(markBreaks(xml))));
  const std::string_view trimmed = trimWhiteSpace(text);
  DocumentText out;
  size_t pos = 0;
  for (size_t count = 0; pos < trimmed.size() && count < kDocumentTextLimit; ++count) {
    size_t length = 1;
    decodeUtf8(trimmed, pos, length);
    pos += length;
  }
  out.truncated = pos < trimmed.size();
  out.text = std::string(trimmed.substr(0, pos));
  return out;
}
