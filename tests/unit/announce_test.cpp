/*
 * Checks, row by row, that noticeText leaves up to 200 code points unchanged and cuts longer text
 * there, adding an ellipsis.
 */
#include "news/announce.h"

#include <gtest/gtest.h>

namespace {

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// 200 two-byte characters are 400 bytes and still stay whole. In the mixed row the first four-byte
// character is the 200th code point and is kept; the two after it give way to the ellipsis.
TEST(NoticeText, CutsAfter200CodePointsNotBytes) {
  const std::string ellipsis = "\u2026";
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } rows[] = {
      {"empty", "", ""},
      {"200 ASCII", repeat("a", 200), repeat("a", 200)},
      {"201 ASCII", repeat("a", 201), repeat("a", 200) + ellipsis},
      {"200 two-byte", repeat("\xC3\xA9", 200), repeat("\xC3\xA9", 200)},
      {"201 two-byte", repeat("\xC3\xA9", 201), repeat("\xC3\xA9", 200) + ellipsis},
      {"201 beyond the BMP", repeat("\xF0\x9F\x98\x80", 201), repeat("\xF0\x9F\x98\x80", 200) + ellipsis},
      {"mixed, cut after a four-byte one", repeat("a", 199) + repeat("\xF0\x9F\x98\x80", 3),
       repeat("a", 199) + "\xF0\x9F\x98\x80" + ellipsis},
  };
  for (const auto& row : rows) EXPECT_EQ(noticeText(row.in), row.out) << row.name;
}

}  // namespace
