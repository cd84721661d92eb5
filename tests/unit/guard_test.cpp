/*
 * Checks the token gate in front of HTTP handlers: which requests get through auth(), which token
 * presentedToken() takes from a request, and how tokensEqual() compares. Requests are built by
 * hand and passed straight to the wrapped handler, so no server runs.
 */
#include "core/guard.h"

#include <gtest/gtest.h>

namespace {

const std::string kToken = "0123456789abcdef0123456789abcdef";

struct GuardRow {
  const char* name;
  const char* header;  // nullptr: no header
  const char* query;   // nullptr: no t parameter
  bool allowed;
};

TEST(Guard, LetsThroughOnlyTheRightToken) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF";
  const std::string shorter = kToken.substr(1);
  const std::string longer = kToken + "0";
  const GuardRow rows[] = {
      {"header right", kToken.c_str(), nullptr, true},
      {"query right", nullptr, kToken.c_str(), true},
      {"header empty, query right", "", kToken.c_str(), true},
      {"header wrong, query right", "nope", kToken.c_str(), false},
      {"header in upper case", upper.c_str(), nullptr, false},
      {"one character short", shorter.c_str(), nullptr, false},
      {"one character long", nullptr, longer.c_str(), false},
      {"nothing", nullptr, nullptr, false},
  };
  for (const GuardRow& row : rows) {
    httplib::Request req;
    // Only a null pointer leaves the header out. An empty one is sent and gives way to the query,
    // while a wrong one is refused even beside a right query.
    if (row.header) req.set_header("x-token", row.header);
    if (row.query) req.params.emplace("t", row.query);
    httplib::Response res;
    bool called = false;
    // auth() returns a handler, which is called at once; the flag shows whether the inner one was
    // reached.
    auth(kToken, [&](const httplib::Request&, httplib::Response&) { called = true; })(req, res);
    EXPECT_EQ(called, row.allowed) << row.name;
    if (!row.allowed) {
      EXPECT_EQ(res.status, 403) << row.name;
      EXPECT_EQ(res.body, "forbidden\n") << row.name;
      EXPECT_EQ(res.get_header_value("Content-Type"), "text/plain; charset=utf-8") << row.name;
      EXPECT_EQ(res.get_header_value("X-Content-Type-Options"), "nosniff") << row.name;
    }
  }
}

TEST(Guard, FirstOfSeveralHeadersCounts) {
  httplib::Request req;
  req.set_header("X-Token", kToken);
  // Adds a second header beside the first instead of replacing it.
  req.set_header("X-Token", "other");
  EXPECT_EQ(presentedToken(req), kToken);
}

TEST(TokensEqual, ComparesLengthAndEveryByte) {
  EXPECT_TRUE(tokensEqual("abc", "abc"));
  EXPECT_FALSE(tokensEqual("abc", "abd"));
  // Differs in the first byte, the row above in the last.
  EXPECT_FALSE(tokensEqual("xbc", "abc"));
  EXPECT_FALSE(tokensEqual("abc", "ab"));
  EXPECT_TRUE(tokensEqual("", ""));
}

}  // namespace
