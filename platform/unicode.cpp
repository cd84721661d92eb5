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
