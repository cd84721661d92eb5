/*
 * Converts between UTF-8 and UTF-16 and finds places where UTF-8 can be cut without splitting a
 * character. Decoding rests on decodeLenient: utf8ToUtf16 uses its result directly, so encoded
 * lone surrogates survive, while decodeUtf8 rejects them for stricter callers. Both report a
 * length of at least 1, even for invalid bytes, so loops that step by it always advance. The
 * cutting functions look only at byte patterns and decode nothing.
 */
#include "platform/utf.h"

#include <algorithm>

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads one sequence, surrogates allowed (WTF-8 decoding).
char32_t decodeLenient(std::string_view text, size_t pos, size_t& length) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const size_t left = text.size() - pos;
  // Reads a byte unconditionally, so pos must be less than text.size().
  const unsigned char c = at(0);
  length = 1;
  if (c < 0x80) return c;
  // C0 and C1 are left out because they could only encode ASCII in two bytes, an overlong form.
  if (c >= 0xC2 && c <= 0xDF && left >= 2 && isContinuation(at(1))) {
    length = 2;
    return ((c & 0x1Fu) << 6) | (at(1) & 0x3Fu);
  }
  if (c >= 0xE0 && c <= 0xEF && left >= 3 && isContinuation(at(1)) &&
      isContinuation(at(2))) {
    // Overlong as well: E0 9F BF would give U+07FF, which fits in two bytes. The length stays 1,
    // so the caller resumes at the next byte.
    if (c == 0xE0 && at(1) < 0xA0) return kInvalidCodePoint;
    length = 3;
    return ((c & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
  }
  if (c >= 0xF0 && c <= 0xF4 && left >= 4 && isContinuation(at(1)) &&
      isContinuation(at(2)) && isContinuation(at(3))) {
    if (c == 0xF0 && at(1) < 0x90) return kInvalidCodePoint;
    // F4 90 80 80 would be U+110000, just past the last code point.
    if (c == 0xF4 && at(1) > 0x8F) return kInvalidCodePoint;
    length = 4;
    return ((c & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) |
           ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu);
  }
  return kInvalidCodePoint;
}

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

char32_t decodeUtf8(std::string_view text, size_t pos, size_t& length) {
  const char32_t cp = decodeLenient(text, pos, length);
  if (cp != kInvalidCodePoint && isSurrogate(cp)) {
    // Undoes the length of 3, so ED A0 80 counts as three invalid bytes, not one.
    length = 1;
    return kInvalidCodePoint;
  }
  return cp;
}

bool isValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t length = 1;
    if (decodeUtf8(text, pos, length) == kInvalidCodePoint) return false;
    pos += length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes, four bytes giving two
  // units at most.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t length = 1;
    char32_t cp = decodeLenient(text, pos, length);
    if (cp == kInvalidCodePoint) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
      // give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    pos += length;
  }
  return out;
}

std::optional<std::u16string> utf8ToUtf16NoNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return utf8ToUtf16(text);
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, cp);
  }
  return out;
}

void copyU16(char16_t* field, size_t units, std::string_view text) {
  const auto wide = utf8ToUtf16NoNul(text);
  if (!wide || units == 0) return;
  // One unit is kept back for the NUL, which is why a field of zero units was turned away above.
  const size_t length = std::min(wide->size(), units - 1);
  std::copy_n(wide->data(), length, field);
  field[length] = 0;
}

size_t characterStartAtOrAfter(std::string_view text, size_t pos) {
  pos = std::min(pos, text.size());
  while (pos < text.size() && isContinuation(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

size_t cutCharacterLength(std::string_view data) {
  // Walks back to the last byte that is not a continuation. For E2 82 that is E2 at back 2, which
  // announces 3 bytes, so 2 are cut; with E2 82 AC it is found at back 3 and nothing is cut. Three
  // continuation bytes in a row give 0, since even a four-byte character would then be complete.
  for (size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto b = static_cast<unsigned char>(data[data.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    const size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

size_t characterStartAtOrBefore(std::string_view text, size_t pos) {
  // The end of the text counts as a boundary, so a pos there stays put even when the last
  // character is unfinished.
  pos = std::min(pos, text.size());
  while (pos > 0 && pos < text.size() && isContinuation(static_cast<unsigned char>(text[pos]))) --pos;
  return pos;
}

size_t cutIntoPieces(std::string_view text, size_t most, bool complete,
                     const std::function<bool(std::string_view)>& take) {
  size_t handed = 0;
  // With most at 4, eight ASCII bytes of unfinished text yield one piece and leave 4 bytes;
  // complete text yields both.
  while (text.size() - handed > most || (complete && handed < text.size())) {
    const std::string_view rest = text.substr(handed);
    size_t length = rest.size();
    if (length > most) {
      length = most;
      // A character is at most four bytes: the one holding rest[most]
      // starts at most three before it.
      for (size_t back = 0; back < 4; ++back) {
        // rest[most] exists because rest is longer than most. For "abc" followed by E2 82 AC and
        // most 4, rest[4] is 82 and rest[3] is E2, so the piece is the 3 bytes "abc". As most is
        // at least 4 and back at most 3, a piece is never empty.
        if (!isContinuation(static_cast<unsigned char>(rest[most - back]))) {
          length = most - back;
          break;
        }
      }
    }
    // Counted before the call, so a piece for which take returns false is still included in the
    // result.
    handed += length;
    if (!take(rest.substr(0, length))) break;
  }
  return handed;
}
