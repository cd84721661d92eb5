/*
 * Makes names fit for a terminal by walking decoded characters, not bytes, so that U+0085, two
 * bytes in UTF-8, becomes one "?".
 */
#include "cli/terminal_text.h"

#include "platform/utf.h"

namespace {

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

void appendTerminalText(std::string& out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    if (cp == kInvalidCodePoint || isControl(cp))
      out += '?';
    else
      out.append(text, pos, length);
    pos += length;
  }
}
