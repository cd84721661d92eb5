#include "platform/unicode.h"

#include <gtest/gtest.h>

namespace {

TEST(EqualFold, SimpleCaseFoldingPerCodePoint) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  } rows[] = {
      {"C:\\Users\\Me\\Programs", "c:\\users\\me\\PROGRAMS", true},
      {"ÄÖÜ", "äöü", true},
      {"Σίσυφος", "ΣΊΣΥΦΟΣ", true},
      {"ς", "Σ", true},          // final sigma folds with sigma
      {"\xE2\x84\xAA", "k", true},  // Kelvin sign
      {"straße", "STRASSE", false},  // full folding only: lengths differ
      {"İ", "i", false},             // no simple folding
      {"abc", "abcd", false},
      {"a\xFF", "a\xFE", true},  // both invalid, both U+FFFD
  };
  for (const auto& row : rows) EXPECT_EQ(equalFold(row.a, row.b), row.equal) << row.a << " / " << row.b;
}

}  // namespace
