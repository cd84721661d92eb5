/*
 * Feeds a table of raw strings to appendTerminalText and compares the whole output, so each row
 * also fixes how many question marks replace its bytes.
 */
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace {

// A two-byte C1 control counts as one character and gives one mark, while a three-byte surrogate
// gives three.
TEST(TerminalText, ShowsEachControlCharacterAndStrayByteAsAQuestionMark) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"plain text and other scripts pass", "Zürich 東京 \xF0\x9F\x98\x80.txt",
       "Zürich 東京 \xF0\x9F\x98\x80.txt"},
      {"an escape sequence loses its escape", "a\x1b]0;owned\x07.txt", "a?]0;owned?.txt"},
      {"line breaks and tabs", "two\nlines\r\t", "two?lines??"},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"DEL", "a\x7f", "a?"},
      {"C1 controls, CSI among them",
       "a\xC2\x80\xC2\x9B"
       "b\xC2\x9F\xC2\xA0",
       "a??b?\xC2\xA0"},
      {"each stray byte", "bad\xFF\xFE", "bad??"},
      {"a truncated sequence", "end\xE6\x9D", "end??"},
      {"a surrogate kept from a Windows name", "s\xED\xA0\x80", "s???"},
  };
  for (const auto& row : rows) {
    // Starting from ">" catches output that is overwritten instead of appended to.
    std::string out = ">";
    appendTerminalText(out, row.in);
    EXPECT_EQ(out, ">" + row.out) << row.name;
  }
}

}  // namespace
