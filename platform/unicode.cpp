#include "platform/unicode.h"

#include <utf8proc.h>

#include "platform/utf.h"

char32_t simpleFold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  // Dotted capital I has only a Turkic or full folding, none simple.
  if (cp == 0x130) return cp;
  // Lower-casing the upper-case form also joins letters such as final sigma
  // and the Cherokee pairs, which the lower-case mapping alone leaves apart.
  const auto c = static_cast<utf8proc_int32_t>(cp);
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(c)));
}

namespace {

char32_t nextCodePoint(std::string_view text, size_t& pos) {
  size_t length = 1;
  char32_t cp = decodeUtf8(text, pos, length);
  pos += length;
  return cp == kInvalidCodePoint ? 0xFFFD : cp;
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (simpleFold(nextCodePoint(a, i)) != simpleFold(nextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

void appendLower(std::string& out, std::string_view text) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    // ASCII runs, the bulk of names and file contents, lower-case in place.
    const size_t runStart = pos;
    while (pos < n && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    if (pos > runStart) {
      const size_t base = out.size();
      out.append(text, runStart, pos - runStart);
      for (size_t i = base; i < out.size(); ++i) {
        const char c = out[i];
        if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
      }
    }
    if (pos >= n) break;
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    if (cp == kInvalidCodePoint) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    pos += length;
  }
}

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendLower(out, text);
  return out;
}
