#include "core/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, WritesTheStandardFormAndReadsItBack) {
  const struct {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"\xFF\xFE\xFD", "//79"},
      {std::string("a\0b", 3), "YQBi"},
      {"caf\xE9 \x1B", "Y2Fm6SAb"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(base64Text(row.bytes), row.text) << row.text;
    EXPECT_EQ(fromBase64(row.text), row.bytes) << row.text;
  }
}

TEST(Base64, RefusesEverythingElse) {
  const char* rows[] = {
      "Zg",        // no padding
      "Zg=",       // length
      "Z===",      // too much padding
      "Zg==Zg==",  // padding inside
      "Zm9v\n",    // white space
      "Zm-v",      // another alphabet
      "Zh==",      // bits left over after the last byte
      "Zm9=",      // the same with one byte of padding
      "=Zm9",
  };
  for (const char* text : rows) EXPECT_EQ(fromBase64(text), std::nullopt) << text;
}

}  // namespace
