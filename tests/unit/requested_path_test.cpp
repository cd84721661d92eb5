#include "files/requested_path.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "platform/utf.h"

namespace {

httplib::Request requestWith(std::initializer_list<std::pair<const char*, std::string>> params) {
  httplib::Request req;
  for (const auto& [key, value] : params) req.params.emplace(key, value);
  return req;
}

// The bytes come back as they were: on Linux any byte but NUL and "/", on
// Windows the WTF-8 form of a name with an unpaired surrogate, which the
// system's wide calls then get unchanged.
TEST(RequestedPath, TakesTheBytesOfPath64BeforeThePath) {
  const std::string linuxName = "/top/bad\xFF.txt";
  const std::string windowsName = "C:\\top\\s\xED\xA0\x80.txt";
  EXPECT_EQ(requestedPath(requestWith({{"path64", base64Text(linuxName)}, {"path", "/other"}})), linuxName);
  const std::optional<std::string> wide = requestedPath(requestWith({{"path64", base64Text(windowsName)}}));
  ASSERT_TRUE(wide);
  EXPECT_EQ(utf8ToUtf16(*wide), std::u16string(u"C:\\top\\s") + char16_t{0xD800} + u".txt");
  EXPECT_EQ(requestedPath(requestWith({{"path", "/plain"}})), "/plain");
  EXPECT_EQ(requestedPath(requestWith({})), "");
  EXPECT_EQ(requestedPath(requestWith({{"path64", "not base64"}, {"path", "/plain"}})), std::nullopt);
}

TEST(RequestedPath, ReadsABodyTheSameWay) {
  using Json = nlohmann::json;
  EXPECT_EQ(requestedPath(Json{{"path64", base64Text("/a\xFE")}, {"path", "/b"}}), "/a\xFE");
  EXPECT_EQ(requestedPath(Json{{"path", "/b"}}), "/b");
  EXPECT_EQ(requestedPath(Json{{"path64", 5}, {"path", "/b"}}), "/b");  // not a string: absent
  EXPECT_EQ(requestedPath(Json{{"path", 5}}), "");
  EXPECT_EQ(requestedPath(Json::array()), "");
  EXPECT_EQ(requestedPath(Json{{"path64", "Zg="}}), std::nullopt);
}

}  // namespace
