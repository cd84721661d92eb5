// The grams of the content index: byte trigrams of a file's text, lowered
// and folded as a search ignoring accents folds it, taken only inside runs
// of characters that a needle can hold, so that a needle's grams are all
// among the grams of every text that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A gram is three bytes of folded text, the first in the high byte.
using Gram = std::uint32_t;

// True when the folded code point ends a run: C0 controls but TAB (so
// NUL, LF and CR), DEL and U+FFFD (what an invalid byte reads as). The
// text is taken lowered per code point and then folded, which for every
// code point is what folding it alone gives (a unit test proves it for all
// of them): so a search ignoring accents sees exactly the folded text, and
// one keeping them sees a text whose folded form is it.
bool isRunBreaker(char32_t cp);

// Collects the grams of one file's text while it is read, as the walk
// reads it: raw bytes lowered per code point (an invalid byte reads as
// U+FFFD), or a document's paragraphs, at whose ends runs break. Its
// buffers are kept from file to file; one thread at a time.
class GramCollector {
 public:
  GramCollector();
  ~GramCollector();
  GramCollector(const GramCollector&) = delete;
  GramCollector& operator=(const GramCollector&) = delete;

  // The next bytes of a file, in order, cut anywhere (even inside a
  // character, whose first bytes wait for the rest).
  void addBytes(std::string_view raw);
  // The file's bytes are all there: a character still cut reads as U+FFFD.
  void endBytes();
  // One whole paragraph of a document's text (UTF-8; an invalid byte reads
  // as U+FFFD); no run goes on into the next.
  void addParagraph(std::string_view utf8);
  // Forgets everything collected, for the next file.
  void clear();

  // The distinct grams collected, ascending. Call after endBytes (or the
  // last paragraph); more may be added after it.
  const std::vector<Gram>& grams();
  // The bytes of text taken since clear(): raw bytes or paragraph bytes.
  std::int64_t textBytes() const { return textBytes_; }

 private:
  void takeText(std::string_view text);
  void add(Gram gram);
  template <typename Visit>
  void forEachUsedWord(Visit&& visit) const;

  std::vector<Gram> grams_;
  // One bit per possible gram: whether it is in grams_ yet; and one bit
  // per word of those: whether any of its bits is set.
  std::vector<std::uint64_t> seen_;
  std::vector<std::uint64_t> used_;
  std::string pending_;  // a cut character's first bytes
  std::string form_;
  std::uint32_t window_ = 0;  // the last bytes of the current run
  std::uint32_t run_ = 0;     // how many bytes the current run holds so far
  std::int64_t textBytes_ = 0;
};

// The distinct grams, ascending, of a needle as Matcher::content() gives
// it (lowered; folded too when ignoreAccents). nullopt when the index
// cannot narrow it: fewer than three folded bytes, or a run breaker in it.
std::optional<std::vector<Gram>> needleGrams(std::string_view needle, bool ignoreAccents);
