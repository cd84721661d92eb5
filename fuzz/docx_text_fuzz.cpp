// Word documents as a user's disk may hold them: the input is both the
// archive (read through a file, as the preview reads one) and, on its own,
// the document XML whose text is extracted. The text kept never passes its
// limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/docx_text.h"
#include "platform/utf.h"

namespace {

void checkText(std::string_view xml) {
  const DocumentText text = documentText(std::string(xml));
  size_t codePoints = 0;
  for (size_t pos = 0; pos < text.text.size(); ++codePoints) {
    size_t length = 1;
    decodeUtf8(text.text, pos, length);
    pos += length;
  }
  if (codePoints > kDocumentTextLimit || (text.truncated && codePoints != kDocumentTextLimit)) std::abort();
}

// One archive file per fuzzing process, rewritten for every input.
const std::string& archivePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sk-docx-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(archivePath().c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkText(input);

  std::FILE* file = std::fopen(archivePath().c_str(), "wb");
  if (!file) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const std::optional<std::string> xml = readDocumentXml(archivePath());
  if (xml) {
    if (xml->size() > kDocumentXmlLimit) std::abort();
    checkText(*xml);
  }
  return 0;
}
