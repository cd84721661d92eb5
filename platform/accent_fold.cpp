#include "platform/accent_fold.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// A decomposition is at most a handful of code points (four for the
// stacked Greek letters).
constexpr utf8proc_ssize_t kMostDecomposed = 8;

bool isHangulSyllable(char32_t cp) { return cp >= 0xAC00 && cp <= 0xD7A3; }

void appendForm(std::string& out, char32_t cp, bool lower) {
  if (isHangulSyllable(cp)) {
    appendUtf8(out, cp);
    return;
  }
  utf8proc_int32_t parts[kMostDecomposed];
  int boundClass = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), parts, kMostDecomposed,
                                                     UTF8PROC_DECOMPOSE, &boundClass);
  if (n < 0 || n > kMostDecomposed) {
    appendUtf8(out, cp);
    return;
  }
  for (utf8proc_ssize_t i = 0; i < n; ++i) {
    if (utf8proc_category(parts[i]) == UTF8PROC_CATEGORY_MN) continue;
    appendUtf8(out, static_cast<char32_t>(lower ? utf8proc_tolower(parts[i]) : parts[i]));
  }
}

// The folded forms of the Basic Multilingual Plane, looked up instead of
// decomposed: file contents are folded a chunk at a time, and binary files
// are full of bytes that decode to code points of this plane. A form of up
// to three bytes is kept whole; longer ones (a few dozen letters that
// decompose into two spacing code points) are made again when met.
struct Form {
  char bytes[3];
  std::uint8_t length;  // kLong: made again
};
constexpr std::uint8_t kLong = 0xFF;

const Form* bmpForms(bool lower) {
  const auto build = [](bool lowered) {
    auto t = std::make_unique<Form[]>(0x10000);
    std::string form;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      form.clear();
      // A surrogate never decodes: an encoded one reads as invalid bytes.
      if (cp < 0xD800 || cp > 0xDFFF) appendForm(form, cp, lowered);
      Form& f = t[cp];
      f.length = form.size() <= sizeof f.bytes ? static_cast<std::uint8_t>(form.size()) : kLong;
      if (f.length != kLong) std::memcpy(f.bytes, form.data(), form.size());
    }
    return t;
  };
  static const auto lowered = build(true);
  static const auto kept = build(false);
  return lower ? lowered.get() : kept.get();
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void appendUnaccentedCodePoint(std::string& out, char32_t cp, bool lower) { appendForm(out, cp, lower); }

void appendUnaccented(std::string& out, std::string_view text, bool lower) {
  const Form* forms = bmpForms(lower);
  const size_t n = text.size();
  const char* src = text.data();
  size_t pos = 0;
  while (pos < n) {
    size_t run = pos;
    while (run + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, src + run, 8);
      if (w & kHighBits) break;
      run += 8;
    }
    while (run < n && static_cast<unsigned char>(src[run]) < 0x80) ++run;
    if (run > pos) {
      const std::string_view ascii = text.substr(pos, run - pos);
      if (lower) {
        appendLower(out, ascii);
      } else {
        out += ascii;
      }
      pos = run;
    }
    // Then the characters beyond ASCII up to the next ASCII byte.
    while (pos < n && static_cast<unsigned char>(src[pos]) >= 0x80) {
      size_t length = 1;
      const char32_t cp = decodeUtf8(text, pos, length);
      pos += length;
      if (cp == kInvalidCodePoint) {
        out += kReplacement;
      } else if (cp >= 0x10000) {
        appendForm(out, cp, lower);
      } else if (const Form& f = forms[cp]; f.length != kLong) {
        out.append(f.bytes, f.length);
      } else {
        appendForm(out, cp, lower);
      }
    }
  }
}

std::string toUnaccented(std::string_view text, bool lower) {
  std::string out;
  out.reserve(text.size());
  appendUnaccented(out, text, lower);
  return out;
}

void appendCompared(std::string& out, std::string_view text, bool ignoreAccents) {
  if (ignoreAccents) {
    appendUnaccented(out, text, true);
  } else {
    appendLower(out, text);
  }
}

std::string toCompared(std::string_view text, bool ignoreAccents) {
  std::string out;
  out.reserve(text.size());
  appendCompared(out, text, ignoreAccents);
  return out;
}
