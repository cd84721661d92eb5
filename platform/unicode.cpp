#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

namespace {

// Lower-case mappings of the Basic Multilingual Plane, looked up instead of
// asked for: file contents are lower-cased a chunk at a time, and binary
// files are full of bytes that decode to code points of this plane.
// Every simple lower-case mapping of the plane stays inside it.
const char16_t* bmpLower() {
  static const auto table = [] {
    auto t = std::make_unique<char16_t[]>(0x10000);
    for (char32_t cp = 0; cp < 0x10000; ++cp)
      t[cp] = static_cast<char16_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)));
    return t;
  }();
  return table.get();
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Eight ASCII bytes lower-cased at once: the high bit of each byte of the
// two sums tells whether it is at least 'A' and whether it is above 'Z'.
std::uint64_t lowerAsciiWord(std::uint64_t w) {
  const std::uint64_t atLeastA = w + kOnes * (0x80 - 'A');
  const std::uint64_t aboveZ = w + kOnes * (0x80 - 'Z' - 1);
  return w | (((atLeastA & ~aboveZ) & kHighBits) >> 2);
}

char* writeUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace

char* lowerAscii(char* dst, const char* src, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, src + i, 8);
    w = lowerAsciiWord(w);
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < n; ++i) {
    const char c = src[i];
    dst[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return dst + n;
}

void appendLower(std::string& out, std::string_view text) {
  const size_t n = text.size();
  const size_t base = out.size();
  // Each input byte becomes at most three output bytes (an invalid byte
  // turns into U+FFFD); the excess is cut off at the end.
  out.resize(base + 3 * n);
  char* dst = out.data() + base;
  const char* src = text.data();
  const char16_t* lower = bmpLower();
  size_t pos = 0;
  while (pos < n) {
    if (pos + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, src + pos, 8);
      if ((w & kHighBits) == 0) {
        w = lowerAsciiWord(w);
        std::memcpy(dst, &w, 8);
        dst += 8;
        pos += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(src[pos]);
    if (c < 0x80) {
      *dst++ = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++pos;
      continue;
    }
    // Bytes that never start a sequence, and two-byte sequences, are the
    // common case in binary files; they are decided here without a call.
    if (c < 0xC2 || c > 0xF4) {
      dst = writeUtf8(dst, 0xFFFD);
      ++pos;
      continue;
    }
    if (c < 0xE0) {
      const unsigned char next = pos + 1 < n ? static_cast<unsigned char>(src[pos + 1]) : 0;
      if ((next & 0xC0) == 0x80) {
        dst = writeUtf8(dst, lower[((c & 0x1Fu) << 6) | (next & 0x3Fu)]);
        pos += 2;
      } else {
        dst = writeUtf8(dst, 0xFFFD);
        ++pos;
      }
      continue;
    }
    size_t length = 1;
    const char32_t cp = decodeUtf8(text, pos, length);
    if (cp == kInvalidCodePoint) {
      dst = writeUtf8(dst, 0xFFFD);
    } else if (cp < 0x10000) {
      dst = writeUtf8(dst, lower[cp]);
    } else {
      dst = writeUtf8(dst, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    pos += length;
  }
  out.resize(static_cast<size_t>(dst - out.data()));
}

std::u32string lowerPreimages(char32_t cp) {
  std::u32string out;
  const char16_t* lower = bmpLower();
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t lowered =
        c < 0x10000 ? lower[c] : static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    if (lowered == cp) out += c;
  }
  return out;
}

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendLower(out, text);
  return out;
}

bool isWhiteSpace(char32_t cp) {
  switch (cp) {
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return (cp >= '\t' && cp <= '\r') || (cp >= 0x2000 && cp <= 0x200A);
  }
}

std::string_view trimLeadingWhiteSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t length = 1;
    if (!isWhiteSpace(decodeUtf8(text, start, length))) break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trimTrailingWhiteSpace(std::string_view text) {
  // Scanning forward finds where the trailing run of white space begins,
  // which a backward scan of UTF-8 could only guess.
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 1;
    const bool space = isWhiteSpace(decodeUtf8(text, pos, length));
    pos += length;
    if (!space) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trimWhiteSpace(std::string_view text) {
  return trimTrailingWhiteSpace(trimLeadingWhiteSpace(text));
}
