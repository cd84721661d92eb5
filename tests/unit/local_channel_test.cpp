// Requests and replies between two processes of one user, here two threads.
#include "platform/local_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/unit/scratch_dir.h"

namespace {

class LocalChannel : public ScratchDirTest {
 protected:
  // A path on Linux, a pipe's name on Windows; unique to the test.
  std::string name() const {
#ifdef _WIN32
    return "sk-test-" + dir_.filename().string();
#else
    return (dir_ / "channel").string();
#endif
  }
};

TEST_F(LocalChannel, AnswersEachRequestAndRefusesWhatIsTooLong) {
  EXPECT_FALSE(askLocalChannel(name(), "anyone?", 1000)) << "nobody serves it yet";
  std::string error;
  auto server = LocalChannelServer::open(name(), [](const std::string& r) { return "re: " + r; }, error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(askLocalChannel(name(), "one", 5000), "re: one");
  EXPECT_EQ(askLocalChannel(name(), "", 5000), "re: ");
  const std::string longest(kLocalChannelMaxMessage - 4, 'x');
  EXPECT_EQ(askLocalChannel(name(), longest, 5000), "re: " + longest);
  EXPECT_FALSE(askLocalChannel(name(), longest + "xxxxx", 5000));
  EXPECT_FALSE(askLocalChannel(name(), std::string(kLocalChannelMaxMessage, 'y'), 5000)) << "its reply is too long";
  EXPECT_EQ(askLocalChannel(name(), "two", 5000), "re: two") << "still serving after refusals";
  server.reset();
  EXPECT_FALSE(askLocalChannel(name(), "gone?", 1000));
}

TEST_F(LocalChannel, ASecondServerOfTheSameNameTakesOverOrIsRefused) {
  std::string error;
  auto first = LocalChannelServer::open(name(), [](const std::string&) { return "first"; }, error);
  ASSERT_TRUE(first) << error;
  auto second = LocalChannelServer::open(name(), [](const std::string&) { return "second"; }, error);
  // Linux replaces a leftover socket (it cannot tell one from a live one
  // without asking); Windows refuses a second pipe of the name.
#ifdef _WIN32
  EXPECT_FALSE(second);
  EXPECT_EQ(askLocalChannel(name(), "?", 5000), "first");
#else
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(askLocalChannel(name(), "?", 5000), "second");
  first.reset();
  EXPECT_EQ(askLocalChannel(name(), "?", 5000), "second") << "the first left the second's socket alone";
#endif
}

}  // namespace
