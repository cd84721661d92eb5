#include "platform/accent_fold.h"

#include <utf8proc.h>

#include <algorithm>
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
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), parts,
                                                     kMostDecomposed, UTF8PROC_DECOMPOSE, &boundClass);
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
  if (lower) {
    static const auto lowered = build(true);
    return lowered.get();
  }
  static const auto kept = build(false);
  return kept.get();
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool formTouchesAscii(std::string_view form) {
  return form.empty() || std::any_of(form.begin(), form.end(), [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

bool touchesAscii(char32_t cp) {
  static const auto table = [] {
    auto t = std::make_unique<bool[]>(0x10000);
    const Form* forms = bmpForms(true);
    std::string form;
    for (char32_t c = 0; c < 0x10000; ++c) {
      form.clear();
      if (forms[c].length == kLong) {
        appendForm(form, c, true);
      } else {
        form.assign(forms[c].bytes, forms[c].length);
      }
      t[c] = (c < 0xD800 || c > 0xDFFF) && formTouchesAscii(form);
    }
    return t;
  }();
  if (cp < 0x10000) return table[cp];
  std::string form;
  appendForm(form, cp, true);
  return formTouchesAscii(form);
}

void appendUnaccentedCodePoint(std::string& out, char32_t cp, bool lower) { appendForm(out, cp, lower); }

void appendUnaccented(std::string& out, std::string_view text, bool lower) {
  const Form* forms = bmpForms(lower);
  const size_t n = text.size();
  const char* src = text.data();
  // Room for three bytes out for each byte still to come: an invalid byte
  // becomes U+FFFD, and no form in the table is longer. The few longer
  // forms make room for themselves; the excess is cut at the end.
  const size_t base = out.size();
  out.resize(base + 3 * n);
  char* dst = out.data() + base;
  std::string longForm;
  size_t pos = 0;
  while (pos < n) {
    size_t run = pos;
    for (std::uint64_t w; run + 8 <= n; run += 8) {
      std::memcpy(&w, src + run, 8);
      if (w & kHighBits) break;
    }
    if (run > pos) {
      dst = lower ? lowerAscii(dst, src + pos, run - pos)
                  : static_cast<char*>(std::memcpy(dst, src + pos, run - pos)) + (run - pos);
      pos = run;
      continue;
    }
    const auto c = static_cast<unsigned char>(src[pos]);
    if (c < 0x80) {
      *dst++ = static_cast<char>(lower && c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++pos;
      continue;
    }
    // Bytes that never start a sequence, and two-byte sequences, are the
    // common case in binary files; they are decided here without a call.
    char32_t cp = kInvalidCodePoint;
    if (c < 0xC2 || c > 0xF4) {
      ++pos;
    } else if (c < 0xE0) {
      const auto next = pos + 1 < n ? static_cast<unsigned char>(src[pos + 1]) : 0;
      if ((next & 0xC0) == 0x80) {
        cp = ((c & 0x1Fu) << 6) | (next & 0x3Fu);
        pos += 2;
      } else {
        ++pos;
      }
    } else {
      size_t length = 1;
      cp = decodeUtf8(text, pos, length);
      pos += length;
    }
    if (cp == kInvalidCodePoint) {
      std::memcpy(dst, kReplacement.data(), kReplacement.size());
      dst += kReplacement.size();
    } else if (cp < 0x10000 && forms[cp].length != kLong) {
      std::memcpy(dst, forms[cp].bytes, sizeof forms[cp].bytes);
      dst += forms[cp].length;
    } else {
      longForm.clear();
      appendForm(longForm, cp, lower);
      const size_t used = static_cast<size_t>(dst - out.data());
      const size_t need = longForm.size() + 3 * (n - pos);
      if (out.size() - used < need) out.resize(used + need);
      dst = out.data() + used;
      std::memcpy(dst, longForm.data(), longForm.size());
      dst += longForm.size();
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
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
