#include "index/content_grams.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/accent_fold.h"
#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

constexpr std::size_t kGramBits = 24;
constexpr Gram kGramMask = (Gram{1} << kGramBits) - 1;

bool breaksAscii(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }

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

// How many bytes at the end of data begin a character whose last bytes are
// still to come.
std::size_t cutCharacterLength(std::string_view data) {
  for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto b = static_cast<unsigned char>(data[data.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

bool isRunBreaker(char32_t cp) { return cp < 0x80 ? breaksAscii(static_cast<unsigned char>(cp)) : cp == 0xFFFD; }

GramCollector::GramCollector() = default;
GramCollector::~GramCollector() = default;

void GramCollector::take(unsigned char byte) {
  window_ = ((window_ << 8) | byte) & kGramMask;
  if (++run_ < 3) return;
  std::uint64_t& word = seen_[window_ >> 6];
  const std::uint64_t bit = std::uint64_t{1} << (window_ & 63);
  if (word & bit) return;
  word |= bit;
  if (!grams_.empty() && grams_.back() > window_) sorted_ = false;
  grams_.push_back(window_);
}

// Text cut between characters: every character in it is whole, or invalid
// as it would be within the whole file. No folded form of a character
// that is no run breaker holds one (a unit test checks every code point),
// so its bytes go into the run as they are.
void GramCollector::takeText(std::string_view text) {
  if (seen_.empty()) seen_.assign((std::size_t{1} << kGramBits) / 64, 0);
  const Form* forms = bmpForms();
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      if (breaksAscii(c)) {
        run_ = 0;
      } else {
        take(static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      }
      continue;
    }
    std::size_t length = 1;
    const char32_t cp = decodeUtf8(text, i, length);
    i += length;
    if (cp == kInvalidCodePoint || cp == 0xFFFD) {
      run_ = 0;
      continue;
    }
    std::string_view form;
    if (cp < 0x10000 && forms[cp].length != kLongForm) {
      form = std::string_view(forms[cp].bytes, forms[cp].length);
    } else {
      form_.clear();
      appendFolded(form_, cp);
      form = form_;
    }
    for (const char b : form) take(static_cast<unsigned char>(b));
  }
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
  for (const Gram g : grams_) seen_[g >> 6] &= ~(std::uint64_t{1} << (g & 63));
  grams_.clear();
  sorted_ = true;
  pending_.clear();
  run_ = 0;
  window_ = 0;
  textBytes_ = 0;
}

const std::vector<Gram>& GramCollector::grams() {
  if (!sorted_) std::sort(grams_.begin(), grams_.end());
  sorted_ = true;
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
