/*
 * Checks the decoding of HTML character references, which hands its result to a callback in
 * pieces. One test joins the pieces and compares whole texts, the other looks at the pieces
 * themselves and at how the callback ends the run.
 */
#include "platform/html_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string decoded(std::string_view text) {
  std::string out;
  // Returning true asks for the next piece, so the text is decoded to its end.
  forEachDecodedPiece(text, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

// What cannot be decoded stays as written, while a number that is no valid code point becomes
// U+FFFD. Decoded text is not read again: &amp;lt; gives & and then the plain lt;. In &notit; the
// longest name that fits is not, which needs no semicolon, so it; is left over.
TEST(DecodeHtmlEntities, DecodesAsHtmlText) {
  const struct Row {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"the five XML entities", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"decimal reference", "&#65;&#0233;", "Aé"},
      {"hexadecimal reference, either case", "&#x41;&#X1F600;&#xe9;", "A\U0001F600é"},
      {"numeric reference without semicolon", "&#65B", "AB"},
      {"zero", "&#0;", "\uFFFD"},
      {"surrogate", "&#xD800;", "\uFFFD"},
      {"past the last code point", "&#x110000;", "\uFFFD"},
      {"digits that overflow any integer", "&#99999999999999999999;x", "\uFFFDx"},
      {"C1 control meant as Windows-1252", "&#x80;&#150;&#x9F;", "€–Ÿ"},
      {"C1 control without a Windows-1252 meaning", "&#x81;", "\u0081"},
      {"noncharacter kept", "&#xFFFF;", "\uFFFF"},
      {"no digits, decimal", "&#;", "&#;"},
      {"no digits, hexadecimal", "&#xg;", "&#xg;"},
      {"named reference", "&copy; &hellip; &nbsp;", "© … \u00A0"},
      {"first and last names of the table", "&AElig;&zwnj;", "Æ\u200C"},
      {"name standing for two code points", "&NotEqualTilde;", "\u2242\u0338"},
      {"legacy name without semicolon", "&copy 2024 &ampx", "© 2024 &x"},
      {"longest name wins", "&notin; &notit;", "∉ ¬it;"},
      {"name needing its semicolon", "&hellip and", "&hellip and"},
      {"names compare with case", "&COPY; &Copy;", "© &Copy;"},
      {"unknown name", "&bogus; &", "&bogus; &"},
      {"no double decoding", "&amp;lt;", "&lt;"},
      {"ampersand at the end", "a&", "a&"},
      {"very long name", "&" + std::string(100, 'a') + ";", "&" + std::string(100, 'a') + ";"},
      {"other bytes unchanged", "x\xFFy", "x\xFFy"},
  };
  for (const Row& row : rows) EXPECT_EQ(decoded(row.in), row.out) << row.name;
}

TEST(DecodeHtmlEntities, StopsAtTheFirstPieceRefused) {
  std::vector<std::string> pieces;
  forEachDecodedPiece("ab&amp;cd&lt;ef", [&](std::string_view piece) {
    pieces.emplace_back(piece);
    // False once the third piece is stored, so the decoded < and the ef after it are not
    // delivered.
    return pieces.size() < 3;
  });
  EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "&", "cd"}));
}

}  // namespace
