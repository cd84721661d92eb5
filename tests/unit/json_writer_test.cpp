#include "core/json_writer.h"

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace {

// Capitals sort before small letters: "B" is 0x42, "a" 0x61 and "b" 0x62. Nested maps are sorted
// too.
TEST(JsonWriter, MapsListKeysInByteOrder) {
  EXPECT_EQ(toJson({{"ok", false}, {"error", "x"}}), R"({"error":"x","ok":false})");
  EXPECT_EQ(toJson({{"b", 1}, {"B", 2}, {"a", {{"z", nullptr}, {"y", true}}}}),
            R"({"B":2,"a":{"y":true,"z":null},"b":1})");
}

TEST(JsonWriter, NullListIsNotEmptyList) {
  EXPECT_EQ(toJson({{"r", nullptr}}), R"({"r":null})");
  EXPECT_EQ(toJson({{"r", nlohmann::json::array()}}), R"({"r":[]})");
  // 3,000,000,000 is beyond a signed 32-bit integer and must still come out whole.
  EXPECT_EQ(toJson(nlohmann::json::array({1, -2, 3000000000LL})), "[1,-2,3000000000]");
}

TEST(JsonWriter, StringEscapes) {
  struct Row {
    std::string in;
    std::string out;
  } rows[] = {
      {"a&b", R"("a\u0026b")"},
      {"<script>", R"("\u003cscript\u003e")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"bad\xFF", R"("bad\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"\x7f", "\"\x7f\""},
  };
  for (const Row& row : rows) EXPECT_EQ(toJson(row.in), row.out) << row.out;
}

// A name that the string cannot hold exactly is sent a second time as its
// bytes: the writer says when it had to replace any, and only then.
TEST(JsonWriter, SaysWhenTextWasNotWrittenExactly) {
  const struct {
    std::string in;
    bool exact;
  } rows[] = {
      {"plain", true},
      {"caf\xC3\xA9 \x1b\n\x7f \xC2\x9B", true},
      {"bad\xFF", false},
      {"\xED\xA0\x80", false},  // a surrogate kept from a Windows name
      {"\xC3", false},
      {std::string("nul\0", 4), true},
  };
  for (const auto& row : rows) {
    std::string out;
    EXPECT_EQ(appendJsonString(out, row.in), row.exact) << row.in;
    EXPECT_EQ(isValidUtf8(row.in), row.exact) << row.in;
  }
}

// Plain runs are copied several bytes at a time: a byte that needs
// escaping is caught wherever it stands within a run, next to every other.
TEST(JsonWriter, EscapesAreFoundAtEveryPositionOfALongPlainText) {
  // The last three rows pass through unchanged, which catches escaping too much.
  const struct Row {
    std::string byte;
    std::string escaped;
  } rows[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"<", "\\u003c"},
      {">", "\\u003e"},
      {"&", "\\u0026"},
      {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\xFF", "\\ufffd"},
      {"\xC3\xA9", "\xC3\xA9"},
      {" ", " "},
      {"\x7f", "\x7f"},
  };
  const std::string plain = "abcdefghijklmnopqrstuvwx";
  for (const Row& row : rows) {
    // The end position is included: 24 letters give 25 places, from before the first to after the
    // last.
    for (size_t at = 0; at <= plain.size(); ++at) {
      const std::string in = plain.substr(0, at) + row.byte + plain.substr(at);
      EXPECT_EQ(toJson(in), '"' + plain.substr(0, at) + row.escaped + plain.substr(at) + '"')
          << "byte " << row.escaped << " at " << at;
    }
  }
}

}  // namespace
