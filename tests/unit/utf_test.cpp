/*
 * Fixes how text passes between UTF-8 and UTF-16 and how UTF-8 is cut at a length. The conversions
 * keep lone surrogates in a three-byte form, so such text survives both directions, while other
 * invalid bytes turn into U+FFFD and do not come back. The cutting tests count in bytes and check
 * that a character split by a cut or by the end of the data is held together.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf16, RoundTripsValidTextAndLoneSurrogates) {
  const std::string samples[] = {
      "plain", "Zürich ß", "日本語", "emoji \xF0\x9F\x98\x80 pair",
      "lone high \xED\xA0\x80 end",  // U+D800 in three-byte form
      "lone low \xED\xBF\xBF",       // U+DFFF
  };
  for (const std::string& s : samples) EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s) << s;
}

TEST(Utf16, EncodesSurrogatesAndPairsAsWindowsDoes) {
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
  // 0x200, give 0xDE00.
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  EXPECT_EQ(utf8ToUtf16("a\xED\xA0\x80"), (std::u16string{u'a', 0xD800}));
  // An unpaired surrogate read from Windows comes back in three-byte form.
  EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00, u'x'}), "\xED\xB0\x80x");
}

TEST(Utf16, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(utf8ToUtf16("\xC3"), (std::u16string{0xFFFD}));          // truncated
  // Each byte of the overlong form is replaced by itself, so two bytes give two characters.
  EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));  // overlong
}

TEST(Utf16, ReadsUpToTheFirstNul) {
  EXPECT_EQ(utf16ToUtf8(std::u16string{u'a', 0, u'b'}), "a");
  // The NoNul variant refuses the whole text where the conversion above stops at the NUL and keeps
  // what came before.
  EXPECT_FALSE(utf8ToUtf16NoNul(std::string("a\0b", 3)));
  EXPECT_TRUE(utf8ToUtf16NoNul("ab"));
}

TEST(CopyU16, AlwaysLeavesTheFieldTerminated) {
  char16_t field[64];
  // The longest text that fits: 63 units and the terminator fill the 64.
  const std::string fits(63, 'x');
  copyU16(field, 64, fits);
  EXPECT_EQ(std::u16string(field), std::u16string(63, u'x'));

  copyU16(field, 64, std::string(80, 'y'));
  EXPECT_EQ(std::u16string(field), std::u16string(63, u'y'));

  // 62 units and then a pair: the cut falls inside the pair.
  copyU16(field, 64, std::string(62, 'z') + "\xF0\x9F\x98\x80");
  // The cut counts units, not characters: the high half takes the last free place, 62, and the
  // terminator takes 63.
  EXPECT_EQ(field[62], 0xD83D);
  EXPECT_EQ(field[63], 0);

  copyU16(field, 64, std::string("bad\0text", 8));
  // The z comes from the copy before, so this check depends on the order of the calls.
  EXPECT_EQ(field[0], u'z');  // untouched
}

TEST(CutCharacterLength, CountsOnlyTheStartOfACharacterStillToCome) {
  const struct Row {
    const char* name;
    std::string data;
    size_t cut;
  } rows[] = {
      {"empty", "", 0},
      {"ASCII", "abc", 0},
      {"whole two-byte", "a\xC3\xA9", 0},
      {"lead of two", "a\xC3", 1},
      {"two of three", "a\xE2\x82", 2},
      {"three of four", "\xF0\x9F\x8E", 3},
      {"whole four-byte", "\xF0\x9F\x8E\x89", 0},
      {"a byte that starts nothing", "a\xFF", 0},
      {"a lone continuation", "a\x80", 0},
      {"overlong lead", "a\xC0", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(cutCharacterLength(row.data), row.cut) << row.name;
}

// With a limit of six, "abcd" and a euro sign put the cut inside the sign, at bytes 4 to 6, so the
// first piece ends after four bytes.
TEST(CutIntoPieces, CutsBeforeACharacterAndKeepsBackAnOpenEnd) {
  using Pieces = std::vector<std::string>;
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const struct Row {
    const char* name;
    std::string text;
    bool complete;
    Pieces pieces;
  } rows[] = {
      {"short and complete: one piece", "abc", true, {"abc"}},
      {"short and open: kept back", "abcdef", false, {}},
      {"empty", "", true, {}},
      {"ASCII in pieces of six", "abcdefghijklmn", true, {"abcdef", "ghijkl", "mn"}},
      {"open: the last six bytes or fewer kept back", "abcdefghijklmn", false, {"abcdef", "ghijkl"}},
      {"a character across the cut starts the next piece",
       "abcd" + euro + "xyz",
       true,
       {"abcd", euro + "xyz"}},
      {"a character ending at the cut stays", "abc" + euro + "xyz", true, {"abc" + euro, "xyz"}},
      {"open text ending inside a character", "abcdef" + euro.substr(0, 2), false, {"abcdef"}},
      {"stray continuation bytes are cut after six",
       std::string(8, '\x80'),
       true,
       {std::string(6, '\x80'), std::string(2, '\x80')}},
  };
  for (const Row& row : rows) {
    Pieces got;
    const size_t handed = cutIntoPieces(row.text, 6, row.complete, [&got](std::string_view piece) {
      got.emplace_back(piece);
      return true;
    });
    EXPECT_EQ(got, row.pieces) << row.name;
    size_t total = 0;
    for (const std::string& piece : got) total += piece.size();
    // The returned count tells the caller where the kept-back rest begins: 14 open bytes give 12,
    // leaving two.
    EXPECT_EQ(handed, total) << row.name;
  }

  Pieces got;
  EXPECT_EQ(cutIntoPieces("abcdefghijklmn", 6, true,
                          [&got](std::string_view piece) {
                            got.emplace_back(piece);
                            // False on the second piece ends the cutting, yet that piece counts: 6
                            // + 6 = 12, and "mn" is never handed over.
                            return got.size() < 2;
                          }),
            12u);
  EXPECT_EQ(got, (Pieces{"abcdef", "ghijkl"})) << "stops when asked, after the piece it was given";
}

}  // namespace
