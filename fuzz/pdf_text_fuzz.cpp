// PDFs as a user's disk may hold them, read through a file as a search
// reads one. Every line handed over is trimmed, not blank, valid UTF-8
// without control characters or ligatures, on a page from 1 that never
// goes back, and all of them together stay within the text limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/input_file.h"
#include "platform/utf.h"
#include "search/pdf_text.h"

namespace {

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
  const std::string& path = inputFile(".pdf");
  writeInput(path, data, size);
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
