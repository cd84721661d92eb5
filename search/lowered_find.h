// Finding a lower-cased text inside bytes as they read once lower-cased per
// code point (invalid bytes as U+FFFD), mostly without lowering the bytes,
// or once also rid of their accents: the content search's test of every
// chunk of every file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LoweredFinder {
 public:
  // `needle` is non-empty and already lower-cased by appendCompared
  // (platform/accent_fold.h) with the same `ignoreAccents`. Building a
  // finder for a needle beyond ASCII looks at every code point once (some
  // milliseconds); keep it for all the texts searched.
  explicit LoweredFinder(std::string_view needle, bool ignoreAccents = false);

  const std::string& needle() const { return needle_; }
  bool ignoresAccents() const { return ignoreAccents_; }

  // True when the lower-cased form of text (rid of its accents too when
  // ignoresAccents()) contains the needle. A
  // character cut at either end of text reads as U+FFFD, as it would if
  // text were all there is. `scratch` holds the few stretches that are
  // lowered; a caller keeps it from call to call so that nothing is
  // allocated. The finder holds no state: safe on any number of threads,
  // each with its own scratch.
  bool contains(std::string_view text, std::string& scratch) const;

  // Byte offsets [first, second) of text.
  using Span = std::pair<size_t, size_t>;
  // Where contains sees its first match: a span of text that the first
  // match (in the lowered text's order) overlaps, as narrow as the search
  // knows it. One byte of the match where it is found in the bytes
  // themselves, the stretch around it where some characters had to be
  // lowered, the whole text where all of it was; nullopt when contains is
  // false. For the line a hit shows, without searching its text again.
  std::optional<Span> locate(std::string_view text, std::string& scratch) const;

  // Appends a form of text in which the needle occurs exactly where it
  // occurs in the lower-cased form, and which is cut at the same
  // characters (for an ASCII needle every other character may read as
  // some byte the needle lacks). For joining the ends of pieces of one
  // text whose cuts fall between characters. Ignoring accents, it is the
  // folded form itself, in which a character may take no byte at all.
  void appendLowered(std::string& out, std::string_view text) const;

 private:
  // `earliest` asks for the first match; otherwise any will do.
  std::optional<Span> find(std::string_view text, std::string& scratch, bool earliest) const;
  std::optional<Span> findAscii(std::string_view text, std::string& lowered) const;
  std::optional<Span> findAnchored(std::string_view text, std::string& lowered, bool earliest) const;
  bool containsFrom(std::string_view text, size_t pos, std::string& lowered) const;
  std::optional<Span> findUnaccented(std::string_view text, std::string& folded, bool earliest) const;

  std::string needle_;
  bool ignoreAccents_ = false;
  bool ascii_ = true;
  // ASCII needle: per byte, 0x20 where it is a letter (either case
  // matches) and 0 elsewhere (only the byte itself matches).
  std::string caseBits_;
  // Needle beyond ASCII: the UTF-8 forms of every code point that lowers
  // to its anchor, the first code point beyond ASCII, which stands
  // anchorIndex_ code points into it. Empty when that is U+FFFD, which any
  // invalid byte lowers to: then every text is lowered whole.
  std::vector<std::string> starts_;
  size_t anchorIndex_ = 0;
  size_t codePoints_ = 0;
};
