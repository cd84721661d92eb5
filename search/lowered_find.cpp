#include "search/lowered_find.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/accent_fold.h"
#include "platform/memsearch.h"
#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

// Four words at a time: a read of plain text is checked at memory speed.
bool isAscii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

// A view of a text that answers the same as full lowering for a needle of
// ASCII only: such a needle can match only inside runs of ASCII in the
// lowered text, and these runs are the input's own ASCII bytes, lowered.
// Every other byte becomes 0x80, which ends a run as its true lowered form
// would. One byte in, one byte out, with no branches, so binary files pass
// as fast as text.
void appendAsciiRun(unsigned char* dst, const unsigned char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = src[i];
    const unsigned char lower =
        static_cast<unsigned char>(b + ((static_cast<unsigned char>(b - 'A') < 26) << 5));
    dst[i] = b & 0x80 ? 0x80 : lower;
  }
}

// The only code points outside ASCII whose lower case is ASCII: KELVIN SIGN
// (to "k") and LATIN CAPITAL LETTER I WITH DOT ABOVE (to "i"). Neither lead
// byte can be a continuation byte, so wherever these bytes stand they
// decode as that letter.
constexpr std::string_view kKelvin = "\xE2\x84\xAA";
constexpr std::string_view kDottedI = "\xC4\xB0";

void appendAsciiView(std::string& out, std::string_view chunk) {
  const size_t base = out.size();
  out.resize(base + chunk.size());
  auto* dst = reinterpret_cast<unsigned char*>(out.data() + base);
  const auto* src = reinterpret_cast<const unsigned char*>(chunk.data());
  size_t pos = 0;
  size_t kelvin = chunk.find(kKelvin);
  size_t dottedI = chunk.find(kDottedI);
  while (true) {
    const size_t next = std::min(kelvin, dottedI);
    const size_t end = next == std::string_view::npos ? chunk.size() : next;
    appendAsciiRun(dst, src + pos, end - pos);
    dst += end - pos;
    if (next == std::string_view::npos) break;
    const bool isKelvin = next == kelvin;
    *dst++ = isKelvin ? 'k' : 'i';
    pos = next + (isKelvin ? kKelvin.size() : kDottedI.size());
    if (isKelvin) {
      kelvin = chunk.find(kKelvin, pos);
    } else {
      dottedI = chunk.find(kDottedI, pos);
    }
  }
  out.resize(static_cast<size_t>(reinterpret_cast<char*>(dst) - out.data()));
}

// Whether text[pos, pos + needle.size()) equals the needle where each byte
// may differ from it in the bits of `caseBits` (a letter in either case).
bool equalAt(const char* text, std::string_view needle, const std::string& caseBits, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    if ((text[k] | caseBits[k]) != needle[k]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// What a block of positions is tested for: the needle's first and last
// bytes (either case of a letter) and the first two bytes of the two
// special characters (zero for one the needle cannot hold).
struct BlockTest {
  char first, firstBits, last, lastBits, kelvinLead, kelvinSecond, dottedLead, dottedSecond;
};

// Where the processor has them, 32-byte registers pass over the long
// stretches without a candidate twice as fast as the 16-byte loop. The
// start of the first block of 32 positions from pos on that holds a
// candidate, or where fewer than 32 positions are left before `end`. The
// byte after each position is read too, so t[end] must exist. A special
// character counts by its first two bytes, not its lead alone, which
// random bytes would hold every few blocks.
__attribute__((target("avx2"))) size_t skipPlainBlocksAvx2(const char* t, size_t pos, size_t end, size_t n,
                                                           const BlockTest& test) {
  const __m256i first = _mm256_set1_epi8(test.first);
  const __m256i firstBits = _mm256_set1_epi8(test.firstBits);
  const __m256i lastByte = _mm256_set1_epi8(test.last);
  const __m256i lastBits = _mm256_set1_epi8(test.lastBits);
  const __m256i kelvinLead = _mm256_set1_epi8(test.kelvinLead);
  const __m256i kelvinSecond = _mm256_set1_epi8(test.kelvinSecond);
  const __m256i dottedLead = _mm256_set1_epi8(test.dottedLead);
  const __m256i dottedSecond = _mm256_set1_epi8(test.dottedSecond);
  const __m256i none = _mm256_setzero_si256();
  for (; pos + 32 <= end; pos += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos + 1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + pos + n - 1));
    const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstBits), first),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b, lastBits), lastByte));
    const __m256i kelvinAt =
        _mm256_and_si256(_mm256_cmpeq_epi8(a, kelvinLead), _mm256_cmpeq_epi8(next, kelvinSecond));
    const __m256i dottedAt =
        _mm256_and_si256(_mm256_cmpeq_epi8(a, dottedLead), _mm256_cmpeq_epi8(next, dottedSecond));
    const __m256i leads =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(a, none), _mm256_or_si256(kelvinAt, dottedAt));
    const __m256i any = _mm256_or_si256(hit, leads);
    if (!_mm256_testz_si256(any, any)) return pos;
  }
  return pos;
}
#endif

}  // namespace

LoweredFinder::LoweredFinder(std::string_view needle, bool ignoreAccents)
    : needle_(needle), ignoreAccents_(ignoreAccents), ascii_(isAscii(needle)) {
  if (ignoreAccents_ && !ascii_) return;
  if (ascii_) {
    for (const char c : needle_) caseBits_ += static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0);
    return;
  }
  // The anchor is the needle's first code point beyond ASCII: ASCII
  // letters stand everywhere in text and in binary files, most others
  // seldom. Those before it are ASCII, so never U+FFFD.
  char32_t anchor = 0;
  for (size_t pos = 0; pos < needle_.size(); ++codePoints_) {
    size_t length = 1;
    const char32_t cp = decodeUtf8(needle_, pos, length);
    pos += length;
    if (anchor == 0 && cp >= 0x80) {
      anchor = cp;
      anchorIndex_ = codePoints_;
    }
  }
  if (anchor == kInvalidCodePoint || anchor == 0xFFFD) return;
  for (const char32_t cp : lowerPreimages(anchor)) {
    std::string form;
    appendUtf8(form, cp);
    starts_.push_back(std::move(form));
  }
}

void LoweredFinder::appendLowered(std::string& out, std::string_view text) const {
  if (ignoreAccents_) {
    appendUnaccented(out, text, true);
  } else if (ascii_) {
    appendAsciiView(out, text);
  } else {
    appendLower(out, text);
  }
}

bool LoweredFinder::contains(std::string_view text, std::string& scratch) const {
  return find(text, scratch, false).has_value();
}

std::optional<LoweredFinder::Span> LoweredFinder::locate(std::string_view text, std::string& scratch) const {
  return find(text, scratch, true);
}

std::optional<LoweredFinder::Span> LoweredFinder::find(std::string_view text, std::string& scratch,
                                                       bool earliest) const {
  if (ignoreAccents_) return findUnaccented(text, scratch, earliest);
  if (ascii_) return findAscii(text, scratch);
  if (starts_.empty()) {
    std::string& lowered = scratch;
    lowered.clear();
    appendLower(lowered, text);
    if (!containsBytes(lowered, needle_)) return std::nullopt;
    return Span{0, text.size()};
  }
  return findAnchored(text, scratch, earliest);
}

// A match holds a code point that lowers to the anchor, and such a code
// point always decodes where its bytes stand: its lead byte can be no
// other character's continuation. The characters before it in a match
// are whole too, so stepping back over continuation bytes finds where
// the match would begin; only from there on is the text lowered, as far
// as the needle reaches. A match begun before the text is not seen.
std::optional<LoweredFinder::Span> LoweredFinder::findAnchored(std::string_view text, std::string& lowered,
                                                               bool earliest) const {
  std::optional<Span> found;
  // Past the anchor of a match found, a match of another lead byte can only
  // begin later, or overlap it.
  size_t bound = text.size();
  for (size_t i = 0; i < starts_.size(); ++i) {
    const char lead = starts_[i][0];
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen = seen || starts_[j][0] == lead;
    if (seen) continue;
    const char* at = text.data();
    const char* const end = text.data() + bound;
    while ((at = static_cast<const char*>(std::memchr(at, lead, static_cast<size_t>(end - at)))) != nullptr) {
      const std::string_view rest(at, static_cast<size_t>(text.data() + text.size() - at));
      bool matched = false;
      for (const std::string& start : starts_) {
        if (!rest.starts_with(start)) continue;
        size_t begin = static_cast<size_t>(at - text.data());
        size_t stepped = 0;
        for (; stepped < anchorIndex_ && begin > 0; ++stepped)
          begin = characterStartAtOrBefore(text, begin - 1);
        if (stepped == anchorIndex_ && containsFrom(text, begin, lowered)) {
          found = Span{begin, begin + 1};
          bound = static_cast<size_t>(at - text.data());
          matched = true;
          break;
        }
      }
      if (matched) break;
      ++at;
    }
    if (found && !earliest) return found;
  }
  return found;
}

namespace {

// The character at pos, whose lead byte is not ASCII; two-byte ones, most
// of those met in binary files, without a call.
char32_t decodeBeyondAscii(std::string_view text, size_t pos, size_t& length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead >= 0xC2 && lead < 0xE0 && pos + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[pos + 1]);
    if ((next & 0xC0) == 0x80) {
      length = 2;
      return ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    }
  }
  return decodeUtf8(text, pos, length);
}

// Per lead byte, whether a character it starts may touch ASCII once folded:
// most characters of other scripts (CJK, Hangul, Cyrillic, Greek) never
// do, and their lead bytes are turned away before anything is decoded.
// Beyond the Basic Multilingual Plane each is looked at.
const std::array<bool, 256>& touchingLeads() {
  static const auto leads = [] {
    std::array<bool, 256> t{};
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if ((cp < 0xD800 || cp > 0xDFFF) && touchesAscii(cp))
        t[cp < 0x800 ? 0xC0 | (cp >> 6) : 0xE0 | (cp >> 12)] = true;
    }
    for (size_t lead = 0xF0; lead <= 0xF4; ++lead) t[lead] = true;
    return t;
  }();
  return leads;
}

// Where a character starts at or after pos that may touch an ASCII needle
// once folded (touchesAscii): a lead byte of two or more bytes followed by
// a continuation byte, then decoded and looked up; text.size() when none.
// Sixteen bytes at a time pass where none stands, as in binary files
// most of the time.
size_t nextTouchingAscii(std::string_view text, size_t pos, char32_t& cp, size_t& length) {
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const std::array<bool, 256>& leads = touchingLeads();
  while (pos + 1 < n) {
#if defined(__SSE2__)
    if (pos + 17 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos + 1));
      const __m128i lead = _mm_cmpeq_epi8(_mm_max_epu8(a, _mm_set1_epi8(static_cast<char>(0xC3))), a);
      const __m128i follows = _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                                             _mm_set1_epi8(static_cast<char>(0x80)));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lead, follows)));
      for (; mask != 0; mask &= mask - 1) {
        const size_t at = pos + static_cast<size_t>(__builtin_ctz(mask));
        if (!leads[t[at]]) continue;
        cp = decodeBeyondAscii(text, at, length);
        if (cp != kInvalidCodePoint && touchesAscii(cp)) return at;
      }
      pos += 16;
      continue;
    }
#endif
    if (leads[t[pos]] && (t[pos + 1] & 0xC0) == 0x80) {
      cp = decodeBeyondAscii(text, pos, length);
      if (cp != kInvalidCodePoint && touchesAscii(cp)) return pos;
    }
    ++pos;
  }
  return n;
}

// Whether the character at pos (a character start) can stand inside a
// match of an ASCII needle once folded; sets its length.
bool foldsNearAscii(std::string_view text, size_t pos, size_t& length) {
  length = 1;
  if (static_cast<unsigned char>(text[pos]) < 0x80) return true;
  const char32_t cp = decodeBeyondAscii(text, pos, length);
  return cp != kInvalidCodePoint && touchesAscii(cp);
}

}  // namespace

// An ASCII needle is found in the folded text where it is found in the
// bytes (ASCII alone, as the accent-exact search finds it), or around a
// character beyond ASCII that folds to ASCII or to nothing. Around each
// such character the stretch of characters that can stand in a match
// (ASCII and the like) is folded and searched, and the search goes on
// after it; the rest of the text is never folded.
std::optional<LoweredFinder::Span> LoweredFinder::findUnaccented(std::string_view text, std::string& folded,
                                                                 bool earliest) const {
  if (!ascii_) {
    folded.clear();
    appendUnaccented(folded, text, true);
    if (!containsBytes(folded, needle_)) return std::nullopt;
    return Span{0, text.size()};
  }
  const std::optional<Span> plain = findAscii(text, folded);
  if (plain && !earliest) return plain;
  // A match around a folded character may come before the plain one; one
  // that holds a character past the plain one's span overlaps that span.
  const size_t limit = plain ? plain->second : text.size();
  size_t done = 0;  // where the last stretch searched ends: a character start
  char32_t cp = 0;
  size_t length = 1;
  for (size_t at = nextTouchingAscii(text, 0, cp, length); at < limit;
       at = nextTouchingAscii(text, done, cp, length)) {
    size_t from = at;
    while (from > done) {
      const size_t before = characterStartAtOrBefore(text, from - 1);
      size_t back = 1;
      if (!foldsNearAscii(text, before, back) || before + back != from) break;
      from = before;
    }
    size_t to = at + length;
    for (size_t step = 1; to < text.size() && foldsNearAscii(text, to, step);) to += step;
    // No character of the stretch folds to more bytes than it holds, so a
    // stretch shorter than the needle cannot hold it (most of those met
    // in binary files).
    if (to - from >= needle_.size()) {
      folded.clear();
      appendUnaccented(folded, text.substr(from, to - from), true);
      if (containsBytes(folded, needle_)) {
        if (!plain) return Span{from, to};
        return Span{std::min(from, plain->first), std::max(to, plain->second)};
      }
    }
    done = to;
  }
  return plain;
}

// Whether the lowered text from pos on starts with the needle. Each code
// point of the needle comes from at most four bytes.
bool LoweredFinder::containsFrom(std::string_view text, size_t pos, std::string& lowered) const {
  const size_t end = characterStartAtOrAfter(text, pos + 4 * codePoints_);
  lowered.clear();
  appendLower(lowered, text.substr(pos, end - pos));
  return lowered.starts_with(needle_);
}

// An ASCII needle matches the lowered text exactly where it matches the
// bytes ignoring the case of ASCII letters, except where one of the two
// characters that lower to an ASCII letter of the needle stands inside
// the match: around those (rare outside Turkish and physics) a few bytes
// are lowered and searched. Positions are tried in order, so the match
// found first is the text's first, or overlaps the span given for it.
std::optional<LoweredFinder::Span> LoweredFinder::findAscii(std::string_view text, std::string& lowered) const {
  const size_t n = needle_.size();
  const char* t = text.data();
  const bool kelvin = needle_.find('k') != std::string::npos;
  const bool dottedI = needle_.find('i') != std::string::npos;
  const auto specialAt = [&](size_t p) {
    const std::string_view rest = text.substr(p);
    return (kelvin && rest.starts_with(kKelvin)) || (dottedI && rest.starts_with(kDottedI));
  };
  // A view byte comes from at most three bytes, so a match that holds
  // the character at p lies within 3n bytes of it on either side.
  const auto matchAround = [&](size_t p) -> std::optional<Span> {
    const size_t from = characterStartAtOrBefore(text, p >= 3 * n ? p - 3 * n : 0);
    const size_t to = characterStartAtOrAfter(text, p + 3 * n);
    lowered.clear();
    appendAsciiView(lowered, text.substr(from, to - from));
    if (!containsBytes(lowered, needle_)) return std::nullopt;
    return Span{from, to};
  };
  const auto specialMatch = [&](size_t p) { return specialAt(p) ? matchAround(p) : std::nullopt; };
  size_t pos = 0;
  if (text.size() >= n) {
    const size_t last = text.size() - n;  // the last position a match may start at
#if defined(__SSE2__)
    // Sixteen positions at a time: those whose first and last bytes both
    // match are compared in full.
    const BlockTest test = {needle_[0],
                            caseBits_[0],
                            needle_[n - 1],
                            caseBits_[n - 1],
                            kelvin ? kKelvin[0] : '\0',
                            kelvin ? kKelvin[1] : '\0',
                            dottedI ? kDottedI[0] : '\0',
                            dottedI ? kDottedI[1] : '\0'};
    const __m128i first = _mm_set1_epi8(test.first);
    const __m128i firstBits = _mm_set1_epi8(test.firstBits);
    const __m128i lastByte = _mm_set1_epi8(test.last);
    const __m128i lastBits = _mm_set1_epi8(test.lastBits);
    const __m128i kelvinLead = _mm_set1_epi8(test.kelvinLead);
    const __m128i dottedLead = _mm_set1_epi8(test.dottedLead);
    const __m128i none = _mm_setzero_si128();
    static const bool avx2 = __builtin_cpu_supports("avx2");
    for (; pos + 16 <= last + 1; pos += 16) {
      if (avx2) {
        pos = skipPlainBlocksAvx2(t, pos, std::min(last + 1, text.size() - 1), n, test);
        if (pos + 16 > last + 1) break;
      }
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos + n - 1));
      const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBits), first),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, lastBits), lastByte));
      size_t plain = std::string_view::npos;  // the block's first plain match
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
        const size_t q = pos + static_cast<size_t>(__builtin_ctz(mask));
        if (equalAt(t + q, needle_, caseBits_, 1, n - 1)) {
          plain = q;
          break;
        }
      }
      // A zero lead stands for a letter the needle lacks; zero bytes then
      // match it and are turned away by specialAt. A match that holds a
      // special character before the plain one may begin before it, on
      // another line.
      const __m128i leads =
          _mm_andnot_si128(_mm_cmpeq_epi8(a, none),
                           _mm_or_si128(_mm_cmpeq_epi8(a, kelvinLead), _mm_cmpeq_epi8(a, dottedLead)));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(leads)); mask != 0; mask &= mask - 1) {
        const size_t p = pos + static_cast<size_t>(__builtin_ctz(mask));
        if (p >= plain) break;
        if (const std::optional<Span> around = specialMatch(p)) {
          if (plain == std::string_view::npos) return around;
          return Span{around->first, std::max(around->second, plain + 1)};
        }
      }
      if (plain != std::string_view::npos) return Span{plain, plain + 1};
    }
#endif
    for (; pos <= last; ++pos) {
      if (equalAt(t + pos, needle_, caseBits_, 0, n)) return Span{pos, pos + 1};
      if (const std::optional<Span> around = specialMatch(pos)) return around;
    }
  }
  for (; pos < text.size(); ++pos) {
    if (const std::optional<Span> around = specialMatch(pos)) return around;
  }
  return std::nullopt;
}
