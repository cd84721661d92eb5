/*
 * Checks that the byte trigrams collected from a text include those of any needle found in it, so
 * that ruling out a text for a missing gram loses no match. Two tests over the code points pin the
 * folding rules this rests on. The others compare GramCollector with written-out rows, a slow
 * reference and itself under other cuts of the input, then try needles cut from random texts. Byte
 * input goes through addBytes, is closed by endBytes and then read by grams; clear comes before
 * the collector is used for another text.
 */
#include "index/content_grams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/accent_fold.h"
#include "platform/unicode.h"
#include "platform/utf.h"

using namespace std::string_literals;

namespace {

std::vector<Gram> gramsOfBytes(std::string_view raw) {
  GramCollector c;
  c.addBytes(raw);
  c.endBytes();
  return c.grams();
}

// std::includes needs both lists in ascending order. An empty needle list counts as held by every
// text, so callers must set aside needles that give no grams.
bool holdsAll(const std::vector<Gram>& text, const std::vector<Gram>& needle) {
  return std::includes(text.begin(), text.end(), needle.begin(), needle.end());
}

// Packs the first byte highest, so "abc" becomes 0x616263 and numeric order is byte order. The
// casts to unsigned char keep bytes from 0x80 up from turning negative and spilling into the
// higher bits. The argument must have at least three bytes.
Gram gram(std::string_view three) {
  return (Gram{static_cast<unsigned char>(three[0])} << 16) | (Gram{static_cast<unsigned char>(three[1])} << 8) |
         static_cast<unsigned char>(three[2]);
}

// Exactness rests on this: the text is indexed lowered and then folded,
// and a search ignoring accents folds it unlowered. If a new Unicode
// version broke it for some code point, such code points would have to
// end runs.
TEST(ContentGrams, FoldingALoweredCodePointIsFoldingIt) {
  std::string one, lowered, direct;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are not characters of their own and have no valid UTF-8 form.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    one.clear();
    appendUtf8(one, cp);
    lowered.clear();
    appendUnaccented(lowered, toLower(one), true);
    direct.clear();
    appendUnaccented(direct, one, true);
    ASSERT_EQ(lowered, direct) << "U+" << std::hex << static_cast<unsigned>(cp);
  }
}

// The collector puts every byte of a folded character into the run: that
// is exact only when no character but the breakers themselves folds to
// something that holds a breaker.
TEST(ContentGrams, OnlyBreakersFoldToBreakers) {
  std::string one, folded;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || isRunBreaker(cp)) continue;
    one.clear();
    appendUtf8(one, cp);
    folded.clear();
    appendUnaccented(folded, toLower(one), true);
    // decodeUtf8 sets n to the bytes it read, and the loop steps by that, so each check starts at
    // a character. A character that folds to nothing passes without a check.
    for (std::size_t i = 0, n = 1; i < folded.size(); i += n)
      ASSERT_FALSE(isRunBreaker(decodeUtf8(folded, i, n))) << "U+" << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(ContentGrams, RunsBreakAtControlsInvalidBytesAndParagraphEnds) {
  const struct Row {
    const char* name;
    // Literals are split after \x7F and \xFF because a hex escape would otherwise take the d, e
    // and f that follow as more digits.
    std::string text;
    std::vector<std::string> grams;  // as folded bytes, three each
  } rows[] = {
      {"plain", "Abcd", {"abc", "bcd"}},
      {"tab stays inside", "a\tb", {"a\tb"}},
      {"line feed breaks", "ab\ncd", {}},
      {"NUL breaks", "abc\0def"s, {"abc", "def"}},
      {"DEL breaks", "abc\x7F""def", {"abc", "def"}},
      {"invalid byte breaks", "abc\xFF""def", {"abc", "def"}},
      {"U+FFFD itself breaks", "abc\uFFFD""def", {"abc", "def"}},
      {"accents fold", "CAFÉ", {"caf", "afe"}},
      {"a capital's accent folds", "Ä-b", {"a-b"}},
      {"non-ASCII bytes kept", "日本", {"\xE6\x97\xA5", "\x97\xA5\xE6", "\xA5\xE6\x9C", "\xE6\x9C\xAC"}},
  };
  for (const Row& row : rows) {
    std::vector<Gram> want;
    for (const std::string& g : row.grams) want.push_back(gram(g));
    // Rows list grams in text order, while the collector gives them ascending: the last gram of
    // 日本, E6 9C AC, sorts before A5 E6 9C.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(gramsOfBytes(row.text), want) << row.name;
  }
  GramCollector c;
  c.addParagraph("ab");
  c.addParagraph("cd");
  EXPECT_TRUE(c.grams().empty()) << "a run does not go on into the next paragraph";
  // Two bytes from each paragraph: the break between them adds nothing to the count.
  EXPECT_EQ(c.textBytes(), 4);
}

TEST(ContentGrams, EveryCutOfTheBytesGivesTheSameGrams) {
  // Holds characters of one to four bytes, a combining mark and sequences broken off early, so
  // that cuts fall inside valid and invalid sequences alike.
  const std::string text = "Zürich 東京 🎉 na\u0308ive \xF0\x9F\xFF\xE2\x82 x\xC3 Ω€é end";
  const std::vector<Gram> whole = gramsOfBytes(text);
  ASSERT_FALSE(whole.empty());
  for (std::size_t a = 0; a <= text.size(); ++a) {
    // Starting b at a makes the middle piece empty once for each a, so adding no bytes is covered
    // too.
    for (std::size_t b = a; b <= text.size(); ++b) {
      GramCollector c;
      c.addBytes(text.substr(0, a));
      c.addBytes(text.substr(a, b - a));
      c.addBytes(text.substr(b));
      c.endBytes();
      ASSERT_EQ(c.grams(), whole) << "cut at " << a << " and " << b;
    }
  }
  GramCollector one;
  for (const char ch : text) one.addBytes(std::string_view(&ch, 1));
  one.endBytes();
  EXPECT_EQ(one.grams(), whole) << "a byte at a time";
  // Counts the bytes as they came in, invalid ones included, not those of the folded form.
  EXPECT_EQ(one.textBytes(), static_cast<std::int64_t>(text.size()));
}

// The grams as the design says, slowly: the whole text lowered and folded,
// cut at breakers, every byte trigram of each run.
std::vector<Gram> referenceGrams(std::string_view text) {
  // Invalid bytes come out of the folding as U+FFFD, which is a breaker, so they need no case of
  // their own below.
  const std::string folded = toUnaccented(toLower(text), true);
  std::vector<Gram> out;
  std::string run;
  const auto flush = [&] {
    // Adding 3 to i, rather than taking 3 from the size, keeps runs of under three bytes from
    // wrapping round the unsigned size. A run of five bytes gives three grams.
    for (std::size_t i = 0; i + 3 <= run.size(); ++i) out.push_back(gram(run.substr(i, 3)));
    run.clear();
  };
  for (std::size_t i = 0, n = 1; i < folded.size(); i += n) {
    if (isRunBreaker(decodeUtf8(folded, i, n))) {
      flush();
    } else {
      run += folded.substr(i, n);
    }
  }
  // The last run has no breaker after it to flush it.
  flush();
  std::sort(out.begin(), out.end());
  // unique drops only equal neighbours, so the sort must come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(ContentGrams, ManyGramsAsFewAsTheReferenceSays) {
  std::mt19937 rng(5);
  std::string noise(1 << 20, '\0');
  for (char& b : noise) b = static_cast<char>(rng());
  const std::string words = "Zürich ÉTÉ 東京 naïve İstanbul ǅ ﬁ \xF0\x9F\x8E\x89 ";
  std::string mixed;
  // Both pieces start at arbitrary bytes, so characters are often cut in the middle and followed
  // by noise.
  for (int i = 0; i < 2000; ++i) mixed += words.substr(rng() % words.size()) + noise.substr(rng() % 1000, 20);
  GramCollector c;
  for (const std::string* text : {&noise, &mixed}) {
    c.clear();
    // 4093 does not divide the megabyte of noise, so the last piece is shorter; substr stops at
    // the end of the text.
    for (std::size_t at = 0; at < text->size(); at += 4093) c.addBytes(std::string_view(*text).substr(at, 4093));
    c.endBytes();
    EXPECT_EQ(c.grams(), referenceGrams(*text));
    if (text == &noise) {
      EXPECT_GT(c.grams().size(), std::size_t{1} << 14) << "enough to be read from the bit set";
    }
  }
  c.clear();
  c.addBytes("xyz");
  c.endBytes();
  EXPECT_EQ(c.grams(), std::vector<Gram>{gram("xyz")}) << "cleared whole";
}

TEST(ContentGrams, ClearForgetsTheFileBefore) {
  GramCollector c;
  c.addBytes("alpha beta");
  c.endBytes();
  ASSERT_FALSE(c.grams().empty());
  c.clear();
  c.addBytes("xyz");
  c.endBytes();
  EXPECT_EQ(c.grams(), std::vector<Gram>{gram("xyz")});
  // Without a reset of the count this would be 13, the ten bytes of the first text included.
  EXPECT_EQ(c.textBytes(), 3);
}

TEST(ContentGrams, NeedlesTooShortOrHoldingABreakerCannotNarrow) {
  const struct Row {
    const char* name;
    std::string needle;
    bool ignoreAccents;
    bool narrows;
  } rows[] = {
      {"empty", "", false, false},
      {"two bytes", "ab", false, false},
      {"three bytes", "abc", false, true},
      {"one letter of two bytes", "é", false, false},
      {"accent folds away to two bytes", "e\u0301x", false, false},
      {"a line feed", "ab\ncd", false, false},
      {"U+FFFD", "ab\uFFFD", false, false},
      {"NUL", "abc\0"s, false, false},
      {"tab", "a\tb", false, true},
      {"CJK", "東京", true, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(needleGrams(row.needle, row.ignoreAccents).has_value(), row.narrows) << row.name;
}

// Random texts with binary noise, needles cut from their lowered (or
// folded) form (toCompared, what the walk's finder compares) at character
// boundaries, as a search's matcher would give them: the text's grams hold
// all of the needle's.
TEST(ContentGrams, AnyNeedleFoundInATextHasItsGramsInIt) {
  std::mt19937 rng(20270103);
  const std::vector<std::string> pieces = {"a", "B", "é", "E\u0301", "Ä", "ß", "İ", "\u212A", "東", "🎉", " ",
                                           "\t", "\n", "\0"s, "\xFF", "\xC3", "\xE2\x82", "Ω", "ǅ", "ﬁ", "x"};
  int narrowed = 0;
  GramCollector collector;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // About one piece in five is a raw byte, which may be invalid, a control or half of a
      // character.
      if (rng() % 5 == 0) {
        text += static_cast<char>(rng() % 256);
      } else {
        text += pieces[rng() % pieces.size()];
      }
    }
    collector.clear();
    collector.addBytes(text);
    collector.endBytes();
    const std::vector<Gram>& grams = collector.grams();
    // One set of grams must serve both kinds of search, so it is collected once, outside this
    // loop.
    for (const bool ignoreAccents : {false, true}) {
      const std::string compared = toCompared(text, ignoreAccents);
      for (int k = 0; k < 8 && !compared.empty(); ++k) {
        const std::size_t from = characterStartAtOrBefore(compared, rng() % compared.size());
        // The end is aimed 1 to 12 bytes past the start and then moved to a character boundary, so
        // the needle is not empty and holds whole characters.
        const std::size_t to = characterStartAtOrAfter(compared, from + 1 + rng() % 12);
        const std::string needle = compared.substr(from, to - from);
        const std::optional<std::vector<Gram>> want = needleGrams(needle, ignoreAccents);
        // No value means the needle cannot rule anything out, so there is nothing to compare.
        if (!want) continue;
        ++narrowed;
        ASSERT_TRUE(holdsAll(grams, *want)) << "text " << testing::PrintToString(text) << " needle "
                                            << testing::PrintToString(needle) << " accents " << ignoreAccents;
      }
    }
  }
  // Guards against a test that passes by skipping: of at most 48000 needles (3000 rounds, two
  // settings, eight each), over 1000 must have reached the comparison.
  EXPECT_GT(narrowed, 1000) << "most needles can be narrowed";
}

}  // namespace
