#include "platform/accent_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/unicode.h"
#include "platform/utf.h"

namespace {

const std::string kAscii = [] {
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  return all;
}();

TEST(AccentFold, LanguagesLoseTheirMarksAndKeepTheirLetters) {
  const struct Row {
    const char* name;
    std::string text;
    std::string lowered;  // lower-cased and unaccented
    std::string kept;     // unaccented, case kept
  } rows[] = {
      {"French", "Réunion Élève façade", "reunion eleve facade", "Reunion Eleve facade"},
      {"Spanish", "JÓGA Piñata ¿Qué?", "joga pinata ¿que?", "JOGA Pinata ¿Que?"},
      {"German umlauts", "Über Ärger Öl", "uber arger ol", "Uber Arger Ol"},
      {"German sharp s stays", "Straße STRASSE", "straße strasse", "Straße STRASSE"},
      {"Czech", "Příliš žluťoučký kůň", "prilis zlutoucky kun", "Prilis zlutoucky kun"},
      {"Vietnamese stacked marks", "Tiếng Việt Ặ ờ", "tieng viet a o", "Tieng Viet A o"},
      {"Greek tonos and dialytika", "Άθήνα ΐ ώ", "αθηνα ι ω", "Αθηνα ι ω"},
      {"decomposed name", "Re\u0301union", "reunion", "Reunion"},
      {"marks alone", "\u0301\u0308x\u0323", "x", "x"},
      {"dotted capital I", "İstanbul", "istanbul", "Istanbul"},
      {"Kelvin and Angstrom signs", "\u212A \u212B", "k a", "K A"},
      {"Hangul unchanged", "한국어 가", "한국어 가", "한국어 가"},
      {"CJK unchanged", "東京 日本語", "東京 日本語", "東京 日本語"},
      {"emoji unchanged", "🎉 Party", "🎉 party", "🎉 Party"},
      {"invalid bytes", "a\xFF\xC3", "a\uFFFD\uFFFD", "a\uFFFD\uFFFD"},
      {"beyond the plane", "\U0001109A", "\U00011099", "\U00011099"},
      {"ASCII runs of every length", "ABCDEFGHIJKLMNOPQRSTUVWXYZé0123456789",
       "abcdefghijklmnopqrstuvwxyze0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZe0123456789"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(toUnaccented(row.text, true), row.lowered);
    EXPECT_EQ(toUnaccented(row.text, false), row.kept);
    EXPECT_EQ(toCompared(row.text, true), row.lowered);
  }
}

TEST(AccentFold, ComparedWithAccentsIsTodaysLowering) {
  for (const std::string text : {"Réunion İ ß ΆΘΉΝΑ", "JÓGA \xFF", "Re\u0301union"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(toCompared(text, false), toLower(text));
  }
}

// Every code point, folded as one and as part of a text, once and twice:
// the table and the slow way agree, and a folded form folds to itself, so
// a needle folded once finds what the text folds to. A form that holds
// ASCII or nothing is no longer than the character, as the content
// search assumes of the stretches it folds.
TEST(AccentFold, EveryCodePointFoldsOnceForAll) {
  for (const bool lower : {true, false}) {
    for (char32_t cp = 1; cp < 0x110000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      std::string text;
      appendUtf8(text, cp);
      std::string one;
      appendUnaccentedCodePoint(one, cp, lower);
      const std::string folded = toUnaccented(text, lower);
      ASSERT_EQ(folded, one) << std::hex << static_cast<unsigned>(cp);
      ASSERT_EQ(toUnaccented(folded, lower), folded) << std::hex << static_cast<unsigned>(cp);
      if (lower) {
        ASSERT_EQ(toLower(folded), folded) << std::hex << static_cast<unsigned>(cp);
        const bool touches = folded.empty() || folded.find_first_of(kAscii) != std::string::npos;
        ASSERT_EQ(touchesAscii(cp), touches) << std::hex << static_cast<unsigned>(cp);
        if (touches) {
          ASSERT_LE(folded.size(), text.size()) << std::hex << static_cast<unsigned>(cp);
        }
      }
    }
  }
}

}  // namespace
