#include "search/lowered_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "platform/accent_fold.h"
#include "platform/unicode.h"

namespace {

// The rule the finder must keep: lower the whole text, then look.
bool loweredWholeContains(const std::string& text, const std::string& needle) {
  return toLower(text).find(needle) != std::string::npos;
}

TEST(LoweredFinder, AnswersAsLoweringTheWholeTextWould) {
  const struct Row {
    const char* name;
    std::string text;
    std::string needle;  // as typed: lower-cased here, as the matcher does
    bool found;
  } rows[] = {
      {"ASCII, other case", "xx HeLLo yy", "hello", true},
      {"ASCII absent", "help low", "hello", false},
      {"ASCII at the very end", std::string(40, '.') + "HELLO", "hello", true},
      {"ASCII one byte short", std::string(40, '.') + "HELL", "hello", false},
      {"ASCII first and last bytes only", "h...o h-o hELLo", "hello", true},
      {"ASCII across a 16-byte stretch", std::string(13, '-') + "NEEDLE" + std::string(20, '-'), "needle",
       true},
      {"one-byte needle", "abcQ", "q", true},
      {"one-byte needle absent", "abc\xD1", "q", false},
      {"punctuation is not a letter", "a`b", "a@b", false},
      {"at sign only matches itself", "A@B", "a@b", true},
      {"non-ASCII bytes inside the word",
       "nee\xC4\xB1"
       "dle",
       "needle", false},
      {"non-ASCII bytes around the word", "\x80\xC4\xFFNeedle\xE2\x84", "needle", true},
      {"Kelvin sign is a k",
       "\u212A"
       "ELVIN",
       "kelvin", true},
      {"Kelvin sign where no k is asked for",
       "\u212A"
       "ELVIN",
       "elvin", true},
      {"dotted capital I is an i", "\u0130STANBUL", "istanbul", true},
      {"Kelvin sign deep in a long text",
       std::string(40, '.') +
           "\u212A"
           "ELVIN" +
           std::string(40, '.'),
       "kelvin", true},
      {"Kelvin sign ends a long text", std::string(45, '.') + "ELVI\u212A", "elvik", true},
      {"Kelvin sign starts a long text",
       "\u212A"
       "elvin" +
           std::string(45, '.'),
       "kelvin", true},
      {"dotted I in the middle of a word", std::string(37, '-') + "xx\u0130stanbul" + std::string(30, '-'),
       "xxistanbul", true},
      {"dotted I, word broken", std::string(37, '-') + "x\u0130\xFFstanbul" + std::string(30, '-'),
       "xistanbul", false},
      {"zero bytes where no k is asked for", std::string(50, '\0') + "HELLO", "hello", true},
      {"dotted capital I between bytes", "x\u0130y", "xiy", true},
      {"accented capital", "L'\u00C9T\u00C9 dernier", "\u00E9t\u00E9", true},
      {"accented, mixed case", "\u00C9t\u00E9", "\u00E9t\u00E9", true},
      {"accented absent", "\u00E9te", "\u00E9t\u00E9", false},
      {"accent after an invalid lead byte", "\xE0\xC3\x89T\xC3\x89", "\u00E9t\u00E9", true},
      {"accented letter as a continuation is no start", "\xC3\xC3\xA9t\xC3\xA9", "\u00E9t\u00E9", true},
      {"ohm sign lowers to omega (three bytes to two)", "x\u2126Y", "\u03C9y", true},
      {"Greek capital omega", "x\u03A9Y", "\u03C9y", true},
      {"capital A with stroke lowers to three bytes",
       "x\u023A"
       "B",
       "\u2C65"
       "b",
       true},
      {"CJK", "\u65E5\u672C\u8A9E\u306E\u6587", "\u65E5\u672C", true},
      {"CJK apart", "\u65E5 \u672C", "\u65E5\u672C", false},
      {"CJK lead byte in binary", "\xE6\x97\xE6\x97\xA5\xE6\x9C\xAC", "\u65E5\u672C", true},
      {"needle starting with ASCII, then accented", "CAF\u00C9!", "caf\u00E9", true},
      {"Kelvin sign starts an accented needle",
       "\u212A"
       "AF\u00C9",
       "kaf\u00E9", true},
      {"ASCII before the first accented letter", "xxZ\u00DCRICHyy", "z\u00FCrich", true},
      {"Kelvin sign just before the accented letter", "a\u212A\u00DC", "k\u00FC", true},
      {"accented letter too near the start", "\u00FCrich", "z\u00FCrich", false},
      {"stray continuation byte before the accented letter", "z\x80\u00FCrich", "z\u00FCrich", false},
      {"invalid lead byte before the ASCII start", "\xE2z\u00FC", "z\u00FC", true},
      {"ASCII letters everywhere, accented nowhere", "zurich zUrich Zurich", "z\u00FCrich", false},
      {"needle starting with the replacement character",
       "a\xFF"
       "bc",
       "\uFFFD"
       "bc",
       true},
      {"cut character at the end reads as U+FFFD", "caf\xC3", "caf\uFFFD", true},
      {"cut character at the start reads as U+FFFD", "\xA9t\xC3\xA9", "\u00E9t\u00E9", false},
      {"Deseret capital", "\U00010400x", "\U00010428X", true},
  };
  for (const Row& row : rows) {
    // The finder is given a needle that is already lower-case. The Deseret row needs this step:
    // its needle ends in a capital X, which lowered text cannot contain.
    const std::string needle = toLower(row.needle);
    const LoweredFinder finder(needle);
    std::string scratch;
    EXPECT_EQ(loweredWholeContains(row.text, needle), row.found) << row.name << " (the rule itself)";
    EXPECT_EQ(finder.contains(row.text, scratch), row.found) << row.name;
  }
}

// Long texts pass through blocks of 16 and, where the processor has them,
// 32 positions: a match, a near miss or a special character is seen
// wherever it stands, at the blocks' edges too.
TEST(LoweredFinder, FindsAtEveryPositionOfALongText) {
  const struct Row {
    const char* name;
    std::string planted;
    std::string needle;
    bool found;
  } rows[] = {
      {"ASCII, other case", "QuuxFrob", "quuxfrob", true},
      {"ASCII near miss", "QuuxFrox", "quuxfrob", false},
      {"Kelvin sign inside", "\u212Aelvin", "kelvin", true},
      {"dotted capital I inside", "\u0130stanbul", "istanbul", true},
      {"two-byte needle", "Ab", "ab", true},
  };
  for (const Row& row : rows) {
    const LoweredFinder finder(row.needle);
    // One buffer serves all positions, so an answer that depended on what an earlier call left in
    // it would show up.
    std::string scratch;
    // The text keeps its length while the word moves through it. At 12 the eight bytes of QuuxFrob
    // cover 12 to 19 and cross the edge at 16; at 28 they cover 28 to 35 and cross the one at 32.
    // At 0 and 100 the word touches the text's start and end.
    for (size_t at = 0; at <= 100; ++at) {
      const std::string text = std::string(at, '.') + row.planted + std::string(100 - at, '-');
      // Stops where table and rule disagree, since the finder would then be compared with a wrong
      // value.
      ASSERT_EQ(loweredWholeContains(text, row.needle), row.found)
          << row.name << " at " << at << " (the rule)";
      EXPECT_EQ(finder.contains(text, scratch), row.found) << row.name << " at " << at;
    }
  }
}

// Every cut of a text between characters, lowered piece by piece with
// appendLowered, finds the needle where the whole lowered text has it.
TEST(LoweredFinder, PiecesLoweredApartJoinLikeTheWhole) {
  const struct Row {
    std::string text;
    std::string needle;
  } rows[] = {
      {"ab\u212A"
       "elvin\xFF"
       "cd",
       "kelvin"},
      {"x\u0130stanbul", "istanbul"},
      {"\u00C9T\u00C9 \u2126", "\u00E9t\u00E9 \u03C9"},
      {"\u65E5\u672C\u8A9E", "\u672C\u8A9E"},
  };
  for (const Row& row : rows) {
    const LoweredFinder finder(row.needle);
    for (size_t cut = 0; cut <= row.text.size(); ++cut) {
      // Skips cuts inside a character: continuation bytes have the form 10xxxxxx, which the mask
      // turns into 0x80. In the first row the Kelvin sign fills bytes 2 to 4, so cuts 3 and 4 are
      // left out; its parts would lower to replacement characters. FF is no continuation byte, so
      // the cut before it is tested. The size check keeps the cut at the very end.
      if (cut < row.text.size() && (static_cast<unsigned char>(row.text[cut]) & 0xC0) == 0x80) continue;
      std::string joined;
      // Both calls add to the same string; if the second replaced it, a needle in or across the
      // first piece would be lost.
      finder.appendLowered(joined, std::string_view(row.text).substr(0, cut));
      finder.appendLowered(joined, std::string_view(row.text).substr(cut));
      EXPECT_NE(joined.find(row.needle), std::string::npos) << row.needle << " cut at " << cut;
    }
  }
}

// Ignoring accents the finder answers as folding the whole text would, at
// every position of a long text, whether the text holds ASCII alone (the
// fast path) or not; an accent-exact finder still tells them apart.
TEST(LoweredFinder, IgnoringAccentsAnswersAsFoldingTheWholeText) {
  const struct Row {
    const char* name;
    std::string planted;
    std::string needle;  // as typed
    bool exact;          // found with accents
    bool ignoring;       // found without them
  } rows[] = {
      {"precomposed letter", "R\u00C9UNION", "reunion", false, true},
      {"decomposed letter", "Re\u0301union", "REUNION", false, true},
      {"accented needle, plain text", "REUNION", "r\u00E9union", false, true},
      {"plain ASCII", "Reunion", "reunion", true, true},
      {"marks between every letter", "j\u0301o\u0301g\u0323a\u0308", "JOGA", false, true},
      {"stacked Vietnamese marks", "Vi\u1EC6T", "viet", false, true},
      {"Greek tonos", "\u0386\u0398\u0389\u039D\u0391", "\u03B1\u03B8\u03B7\u03BD\u03B1", false, true},
      {"sharp s is no ss", "STRA\u00DFE", "strasse", false, false},
      {"Kelvin sign", "\u212Aelvin", "kelvin", true, true},
      {"near miss", "R\u00E9unioX", "reunion", false, false},
      {"CJK", "\u6771\u4EAC", "\u6771\u4EAC", true, true},
  };
  for (const Row& row : rows) {
    const LoweredFinder exact(toLower(row.needle));
    const LoweredFinder ignoring(toUnaccented(row.needle, true), true);
    std::string scratch;
    for (size_t at = 0; at <= 40; ++at) {
      const std::string text = std::string(at, '.') + row.planted + std::string(40 - at, '-');
      ASSERT_EQ(toUnaccented(text, true).find(ignoring.needle()) != std::string::npos, row.ignoring)
          << row.name << " at " << at << " (the rule)";
      EXPECT_EQ(ignoring.contains(text, scratch), row.ignoring) << row.name << " at " << at;
      EXPECT_EQ(exact.contains(text, scratch), row.exact) << row.name << " at " << at << ", with accents";
    }
  }
}

// Texts made of letters with and without accents, marks, other scripts
// and bytes that are not UTF-8, against needles made the same way: the
// finder ignoring accents answers as folding the whole text does.
TEST(LoweredFinder, IgnoringAccentsAgreesWithFoldingOnMixedTexts) {
  const char* const pieces[] = {"a",      "R",      "e",      "E",      "u",      "n",
                                "i",      "o",      " ",      "\u0301", "\u0308", "\u00E9",
                                "\u00C9", "\u00FC", "\u212A", "\u0130", "\u00DF", "\u03A9",
                                "\u6771", "\u1EC7", "\xFF",   "\xC3",   "\x80",   "\U0001D167"};
  std::mt19937 random(20270103);
  const auto pick = [&](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += pieces[random() % std::size(pieces)];
    return out;
  };
  std::string scratch;
  for (int round = 0; round < 3000; ++round) {
    const std::string needle = toUnaccented(pick(1 + random() % 4), true);
    if (needle.empty()) continue;
    const std::string text = pick(random() % 60);
    const LoweredFinder finder(needle, true);
    const bool want = toUnaccented(text, true).find(needle) != std::string::npos;
    ASSERT_EQ(finder.contains(text, scratch), want) << "round " << round << ": " << needle << " in " << text;
  }
}

// The span locate gives overlaps the first line that holds the needle,
// which is all a hit needs to show that line: texts of many short lines
// with the characters that make the finder look around a match (the
// Kelvin sign and dotted capital I, letters that fold to ASCII or to
// nothing, a letter whose capitals begin with other bytes than its small
// forms), a match on the line before another found first in its block.
TEST(LoweredFinder, LocatesTheFirstLineThatHoldsTheNeedle) {
  const char* const pieces[] = {"k", "K", "\u212A", "i", "I", "\u0130", "e", "\u00E9", "\u0301", "\u03C3",
                                "\u03A3", "\u03C2", "\r", " ", "x", "\xFF", "\n", "\n"};
  const auto firstLine = [](const std::string& text, const std::string& needle, bool ignoringAccents) {
    for (size_t from = 0; from <= text.size();) {
      const size_t end = std::min(text.find('\n', from), text.size());
      const std::string line = text.substr(from, end - from);
      if (toCompared(line, ignoringAccents).find(needle) != std::string::npos)
        return std::optional<LoweredFinder::Span>({from, end});
      from = end + 1;
    }
    return std::optional<LoweredFinder::Span>();
  };
  std::mt19937 random(20270104);
  const auto pick = [&](size_t count, size_t among) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += pieces[random() % among];
    return out;
  };
  std::string scratch;
  // A finder of a needle beyond ASCII takes some milliseconds to build.
  std::map<std::pair<std::string, bool>, LoweredFinder> finders;
  int located = 0;
  for (int round = 0; round < 6000; ++round) {
    const bool ignoringAccents = round % 2 == 1;
    // The needle holds no line feed: the last two pieces stay out.
    const std::string needle = toCompared(pick(1 + random() % 2, std::size(pieces) - 2), ignoringAccents);
    if (needle.empty()) continue;
    const std::string text = pick(random() % 120, std::size(pieces));
    const LoweredFinder& finder = finders.try_emplace({needle, ignoringAccents}, needle, ignoringAccents).first->second;
    const std::optional<LoweredFinder::Span> want = firstLine(text, needle, ignoringAccents);
    const std::optional<LoweredFinder::Span> got = finder.locate(text, scratch);
    const std::string what = "round " + std::to_string(round) + ": " + needle + " in " + text;
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!got) continue;
    ++located;
    EXPECT_LT(got->first, got->second) << what;
    EXPECT_LE(got->second, text.size()) << what;
    EXPECT_TRUE(got->first < want->second && got->second > want->first)
        << what << ": span " << got->first << ".." << got->second << ", line " << want->first << ".."
        << want->second;
  }
  EXPECT_GT(located, 1000) << "too few texts held their needle to tell";
}

}  // namespace
