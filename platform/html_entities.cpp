#include "platform/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/utf.h"

namespace {

struct NamedReference {
  std::string_view name;
  std::string_view value;
};

constexpr NamedReference kNamed[] = {
#include "platform/html_entities_table.inc"
};

// Lookups halve the table, so it must stay sorted by name.
static_assert(std::is_sorted(std::begin(kNamed), std::end(kNamed),
                             [](const NamedReference& a, const NamedReference& b) {
                               return a.name < b.name;
                             }));

constexpr size_t kLongestName = 32;

// The replacement text of one table name ("amp;", or a legacy "amp"), or
// nullptr when the table has no such name.
const std::string_view* namedReference(std::string_view name) {
  const auto it =
      std::lower_bound(std::begin(kNamed), std::end(kNamed), name,
                       [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  return it != std::end(kNamed) && it->name == name ? &it->value : nullptr;
}

// What HTML makes of the C1 controls 0x80 to 0x9F in a numeric reference;
// 0 where it keeps the control.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a numeric reference whose "&#" starts at `pos`; appends what it
// stands for and returns the position after it, or returns `pos` when no
// digit follows.
size_t decodeNumeric(std::string_view text, size_t pos, std::string& out) {
  size_t at = pos + 2;
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  if (hex) ++at;
  const int base = hex ? 16 : 10;
  const size_t digitsStart = at;
  constexpr std::uint32_t kTooLarge = 0x110000;
  std::uint32_t value = 0;
  while (at < text.size()) {
    const int digit = hex ? hexValue(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
    if (digit < 0) break;
    value = std::min<std::uint32_t>(value * base + static_cast<std::uint32_t>(digit), kTooLarge);
    ++at;
  }
  if (at == digitsStart) return pos;
  if (at < text.size() && text[at] == ';') ++at;
  char32_t cp = value;
  if (value == 0 || value >= kTooLarge || (value >= 0xD800 && value <= 0xDFFF)) {
    cp = 0xFFFD;
  } else if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
    cp = kWindows1252[value - 0x80];
  }
  appendUtf8(out, cp);
  return at;
}

// Reads a named reference whose "&" starts at `pos`; appends its value and
// returns the position after the name, or returns `pos` when the table
// holds no name that the text there starts with.
size_t decodeNamed(std::string_view text, size_t pos, std::string& out) {
  size_t run = 0;
  while (pos + 1 + run < text.size() && run < kLongestName && isAlnum(text[pos + 1 + run])) ++run;
  const std::string_view letters = text.substr(pos + 1, run);
  // A name with its ";" is longer than any without, so it is tried first.
  if (pos + 1 + run < text.size() && text[pos + 1 + run] == ';') {
    if (const std::string_view* value = namedReference(text.substr(pos + 1, run + 1))) {
      out += *value;
      return pos + run + 2;
    }
  }
  for (size_t length = run; length > 0; --length) {
    if (const std::string_view* value = namedReference(letters.substr(0, length))) {
      out += *value;
      return pos + 1 + length;
    }
  }
  return pos;
}

}  // namespace

void forEachDecodedPiece(std::string_view text, const std::function<bool(std::string_view)>& take) {
  std::string reference;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    const std::string_view run = text.substr(pos, amp - pos);
    if (!run.empty() && !take(run)) return;
    if (amp == std::string_view::npos) return;
    reference.clear();
    const bool numeric = amp + 1 < text.size() && text[amp + 1] == '#';
    const size_t next = numeric ? decodeNumeric(text, amp, reference) : decodeNamed(text, amp, reference);
    if (next == amp) {
      if (!take("&")) return;
      pos = amp + 1;
    } else {
      if (!take(reference)) return;
      pos = next;
    }
  }
}
