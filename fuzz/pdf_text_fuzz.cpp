// PDFs as a user's disk may hold them, read through a file as a search
// reads one. Every line handed over is trimmed, not blank, valid UTF-8
// without control characters or ligatures, on a page from 1 that never
// goes back, and all of them together stay within the text limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf.h"
#include "search/pdf_text.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& pdfPath() {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/sk-pdf-fuzz-XXXXXX.pdf";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path;
}

bool shownRight(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 1;
    const char32_t c = decodeUtf8(text, pos, length);
    if (c == kInvalidCodePoint || c < 0x20 || c == 0x7F || (c >= 0xFB00 && c <= 0xFB06)) return false;
    pos += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = pdfPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const Cancellation running;
  std::size_t total = 0;
  std::int64_t page = 1;
  forEachPdfLine(path, running, [&](const PdfLine& line) {
    if (!shownRight(line.text) || line.page < page) std::abort();
    page = line.page;
    total += line.text.size();
    return true;
  });
  if (total > kPdfTextLimit) std::abort();
  return 0;
}
