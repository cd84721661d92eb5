#include "index/content_grams.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "platform/accent_fold.h"
#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

constexpr std::size_t kGramBits = 24;
constexpr Gram kGramMask = (Gram{1} << kGramBits) - 1;
// Above so many grams, the bit set's words in use are read in order
// rather than the grams sorted: finding them costs a look at 4,096 words.
constexpr std::size_t kScanAbove = 512;

constexpr bool breaksAscii(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }

// The folded form of each code point of the Basic Multilingual Plane once
// lowered, looked up instead of made: text beyond ASCII, and binary files,
// meet them at every other byte. Forms longer than the slot are made again
// when met.
struct Form {
  char bytes[7];
  std::uint8_t length;  // kLongForm: made again
};
constexpr std::uint8_t kLongForm = 0xFF;

void appendFolded(std::string& out, char32_t cp) {
  std::string one;
  appendUtf8(one, cp);
  appendUnaccented(out, toLower(one), true);
}

const Form* bmpForms() {
  static const auto table = [] {
    auto t = std::make_unique<Form[]>(0x10000);
    std::string form;
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
      form.clear();
      // A surrogate never decodes: its encoded bytes read as invalid ones.
      if (cp < 0xD800 || cp > 0xDFFF) appendFolded(form, cp);
      Form& f = t[cp];
      f.length = form.size() <= sizeof f.bytes ? static_cast<std::uint8_t>(form.size()) : kLongForm;
      if (f.length != kLongForm) std::copy(form.begin(), form.end(), f.bytes);
    }
    return t;
  }();
  return table.get();
}

}  // namespace

bool isRunBreaker(char32_t cp) { return cp < 0x80 ? breaksAscii(static_cast<unsigned char>(cp)) : cp == 0xFFFD; }

GramCollector::GramCollector() = default;
GramCollector::~GramCollector() = default;

void GramCollector::add(Gram gram) {
  std::uint64_t& word = seen_[gram >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (gram & 63);
  if (word & bit) return;
  if (!word) used_[gram >> 12] |= std::uint64_t{1} << ((gram >> 6) & 63);
  word |= bit;
  grams_.push_back(gram);
}

// Text cut between characters: every character in it is whole, or invalid
// as it would be within the whole file. No folded form of a character
// that is no run breaker holds one (a unit test checks every code point),
// so its bytes go into the run as they are. Binary files are mostly bytes
// that are ASCII or start no character: one look at a table decides those
// without a branch that random data would mispredict; only a byte that
// may start a character of several bytes takes the longer way.
void GramCollector::takeText(std::string_view text) {
  // A byte that is a character alone, lowered, or 0 where it breaks the
  // run: every ASCII byte, and bytes that neither start nor continue a
  // character (a continuation byte met here follows no lead, so it is
  // invalid too).
  static constexpr auto kSingle = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 128; ++c)
      t[c] = breaksAscii(static_cast<unsigned char>(c)) ? 0 : static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return t;
  }();
  if (seen_.empty()) {
    seen_.assign((std::size_t{1} << kGramBits) / 64, 0);
    used_.assign(seen_.size() / 64, 0);
  }
  const Form* forms = bmpForms();
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* const end = p + text.size();
  std::uint32_t window = window_;
  std::uint32_t run = run_;
  const auto push = [&](unsigned char b) {
    window = ((window << 8) | b) & kGramMask;
    if (++run >= 3) add(window);
  };
  while (p < end) {
    const unsigned c = *p;
    // Leads of sequences, 0xC2 to 0xF4, are the only bytes that may start
    // a character of several bytes.
    if (c - 0xC2u > 0xF4u - 0xC2u) {
      ++p;
      const unsigned char single = kSingle[c];
      window = ((window << 8) | single) & kGramMask;
      run = single ? run + 1 : 0;
      if (run >= 3) add(window);
      continue;
    }
    // A lead without a continuation byte after it, most of them in random
    // data, is invalid alone.
    if (end - p < 2 || (p[1] & 0xC0) != 0x80) {
      ++p;
      run = 0;
      continue;
    }
    char32_t cp;
    if (c < 0xE0) {
      cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else {
      std::size_t length = 1;
      cp = decodeUtf8(text, static_cast<std::size_t>(p - begin), length);
      p += length;
      if (cp == kInvalidCodePoint || cp == 0xFFFD) {
        run = 0;
        continue;
      }
    }
    if (cp < 0x10000 && forms[cp].length != kLongForm) {
      for (std::uint8_t i = 0; i < forms[cp].length; ++i) push(static_cast<unsigned char>(forms[cp].bytes[i]));
    } else {
      form_.clear();
      appendFolded(form_, cp);
      for (const char b : form_) push(static_cast<unsigned char>(b));
    }
  }
  window_ = window;
  run_ = run;
}

template <typename Visit>
void GramCollector::forEachUsedWord(Visit&& visit) const {
  for (std::size_t u = 0; u < used_.size(); ++u)
    for (std::uint64_t bits = used_[u]; bits; bits &= bits - 1)
      visit(u * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

void GramCollector::addBytes(std::string_view raw) {
  textBytes_ += static_cast<std::int64_t>(raw.size());
  if (!pending_.empty()) {
    // The cut character's remaining bytes, as many as its lead announces
    // and the next bytes continue it; then it reads as it would have whole.
    const auto lead = static_cast<unsigned char>(pending_[0]);
    const std::size_t whole = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::size_t used = 0;
    while (pending_.size() < whole && used < raw.size() && (static_cast<unsigned char>(raw[used]) & 0xC0) == 0x80)
      pending_ += raw[used++];
    raw.remove_prefix(used);
    if (pending_.size() < whole && raw.empty()) return;
    takeText(pending_);
    pending_.clear();
  }
  const std::size_t cut = cutCharacterLength(raw);
  takeText(raw.substr(0, raw.size() - cut));
  pending_.assign(raw.substr(raw.size() - cut));
}

void GramCollector::endBytes() {
  takeText(pending_);
  pending_.clear();
  run_ = 0;
}

void GramCollector::addParagraph(std::string_view utf8) {
  textBytes_ += static_cast<std::int64_t>(utf8.size());
  run_ = 0;
  takeText(utf8);
  run_ = 0;
}

void GramCollector::clear() {
  if (grams_.size() > kScanAbove) {
    forEachUsedWord([&](std::size_t w) { seen_[w] = 0; });
  } else {
    for (const Gram g : grams_) seen_[g >> 6] = 0;
  }
  std::fill(used_.begin(), used_.end(), 0);
  grams_.clear();
  pending_.clear();
  run_ = 0;
  window_ = 0;
  textBytes_ = 0;
}

const std::vector<Gram>& GramCollector::grams() {
  if (grams_.size() <= kScanAbove) {
    std::sort(grams_.begin(), grams_.end());
    return grams_;
  }
  // Reading the bits in order is cheaper than sorting this many.
  grams_.clear();
  forEachUsedWord([&](std::size_t w) {
    for (std::uint64_t bits = seen_[w]; bits; bits &= bits - 1)
      grams_.push_back(static_cast<Gram>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
  });
  return grams_;
}

std::optional<std::vector<Gram>> needleGrams(std::string_view needle, bool ignoreAccents) {
  // Kept accents, the needle is lowered only: folded as the text is, it
  // occurs in the folded text wherever it occurs in the lowered one.
  // Ignoring them, it is already what the folded text holds.
  const std::string folded = ignoreAccents ? std::string(needle) : toUnaccented(needle, true);
  if (folded.size() < 3) return std::nullopt;
  std::vector<Gram> grams;
  std::size_t i = 0;
  while (i < folded.size()) {
    std::size_t length = 1;
    const char32_t cp = decodeUtf8(folded, i, length);
    if (cp == kInvalidCodePoint || isRunBreaker(cp)) return std::nullopt;
    i += length;
  }
  for (std::size_t end = 3; end <= folded.size(); ++end) {
    Gram g = 0;
    for (std::size_t k = end - 3; k < end; ++k) g = (g << 8) | static_cast<unsigned char>(folded[k]);
    grams.push_back(g);
  }
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  return grams;
}
