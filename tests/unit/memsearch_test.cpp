/*
 * Checks containsBytes, a search for one byte string inside another, with a single table of
 * inputs. The comparison is exact: case counts, zero bytes are ordinary data and an empty needle
 * is found.
 */
#include "platform/memsearch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ContainsBytes, ComparesBytes) {
  const struct Row {
    const char* name;
    std::string haystack;
    std::string needle;
    bool found;
  } rows[] = {
      {"at the start", "needle in hay", "needle", true},
      {"at the very end", "hay with a needle", "needle", true},
      {"one byte", "abc", "c", true},
      {"one byte absent", "abc", "d", false},
      {"partial match at the end", "hay with a needl", "needle", false},
      {"case differs", "NEEDLE", "needle", false},
      {"zero bytes inside", std::string("a\0b\0c", 5), std::string("b\0c", 3), true},
      {"high bytes", "x\xC3\xA4y", "\xC3\xA4", true},
      {"empty needle", "abc", "", true},
      {"empty haystack", "", "a", false},
      {"needle longer than the text", "abc", "abcd", false},
      {"repetitive text", std::string(10000, 'a') + "b", std::string(100, 'a') + "b", true},
      {"repetitive text, no match", std::string(10000, 'a'), std::string(100, 'a') + "b", false},
  };
  // In the repetitive rows each start matches 100 bytes before the final b decides, which is the
  // costly case for a naive search.
  for (const Row& row : rows) EXPECT_EQ(containsBytes(row.haystack, row.needle), row.found) << row.name;
}

}  // namespace
