/*
 * Checks the short-lived HTML file that leads a browser to a local page through a meta refresh.
 * launchFileText builds the markup, LaunchFile::create writes it under a fresh name, and the file
 * goes by remove() or when its lifetime runs out. removeStaleLaunchFiles clears leftovers,
 * choosing them by name and age. The tests that touch the disk share a "launch" folder inside the
 * scratch directory; the create tests do not make it first, so create has to.
 */
#include "desktop/launch_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class LaunchFileTest : public ScratchDirTest {
 protected:
  std::string folder() const { return (dir_ / "launch").string(); }

  // Waits up to `ms` for the path to be gone.
  static bool goneWithin(const std::string& path, int ms) {
    // Polls every 20 ms and returns as soon as the file is gone, so a generous limit costs time
    // only on failure.
    for (int waited = 0; waited < ms; waited += 20) {
      if (!fs::exists(path)) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    // One more look after the last sleep, or a file that went during it would count as still
    // there.
    return !fs::exists(path);
  }
};

TEST(LaunchFileText, RefreshesToThePageAtOnceWithoutAReferrer) {
  const std::string text = launchFileText("http://127.0.0.1:4000/setup.html#t=0123abcd");
  EXPECT_NE(
      text.find(
          "<meta http-equiv=\"refresh\" content=\"0; url=http://127.0.0.1:4000/setup.html#t=0123abcd\">"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("<meta name=\"referrer\" content=\"no-referrer\">"), std::string::npos) << text;
  EXPECT_EQ(text.find("<script"), std::string::npos) << "a script could be switched off";
  // Markup in the address stays inside the attribute.
  const std::string odd = launchFileText("http://x/\"><script>alert(1)</script>&");
  EXPECT_EQ(odd.find("<script"), std::string::npos) << odd;
  // The quote that would end the attribute becomes &quot;, and the search text runs on to the real
  // closing quote, so the whole address is shown to lie inside it.
  EXPECT_NE(odd.find("url=http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;\">"),
            std::string::npos)
      << odd;
}

TEST_F(LaunchFileTest, WritesANewlyNamedFileLeadingToThePage) {
  std::string error;
  const auto first = LaunchFile::create(folder(), "http://127.0.0.1:1/#t=aa", LaunchFile::kLifetime, error);
  // Same folder and same address as the first, so the differing names can only come from create
  // itself.
  const auto second = LaunchFile::create(folder(), "http://127.0.0.1:1/#t=aa", LaunchFile::kLifetime, error);
  ASSERT_TRUE(first && second) << error;
  EXPECT_NE(first->path(), second->path());
  const std::string name = fs::path(first->path()).filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("launch-[0-9a-f]{32}\\.html"))) << name;
  EXPECT_EQ(fs::path(first->path()).parent_path(), fs::path(folder()));
  EXPECT_EQ(readWhole(first->path()), launchFileText("http://127.0.0.1:1/#t=aa"));
  first->remove();
  second->remove();
}

TEST_F(LaunchFileTest, GoesWhenRemovedOrWhenItsLifetimeEnds) {
  std::string error;
  const auto used = LaunchFile::create(folder(), "http://127.0.0.1:1/#t=aa", LaunchFile::kLifetime, error);
  const auto unused = LaunchFile::create(folder(), "http://127.0.0.1:1/#t=aa", milliseconds(300), error);
  ASSERT_TRUE(used && unused) << error;
  used->remove();
  EXPECT_FALSE(fs::exists(used->path()));
  used->remove();  // a second call, and the timer later, do nothing
  // This has to run within the 300 ms given above, so keep slow steps out from between.
  EXPECT_TRUE(fs::exists(unused->path())) << "removed before its time";
  EXPECT_TRUE(goneWithin(unused->path(), 5000)) << "still there after its lifetime";
}

TEST_F(LaunchFileTest, AFolderThatCannotBeMadeIsAnErrorAndLeavesNothing) {
  // A plain file stands where a parent folder would be needed, so making the folder fails whatever
  // rights the test runs with.
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  std::string error;
  const std::string inFile = (dir_ / "plain" / "launch").string();
  EXPECT_FALSE(LaunchFile::create(inFile, "http://127.0.0.1:1/#t=aa", LaunchFile::kLifetime, error));
  EXPECT_NE(error.find(inFile), std::string::npos) << error;
  EXPECT_EQ(readWhole(dir_ / "plain"), "a file, not a folder");
}

TEST_F(LaunchFileTest, AStartRemovesOnlyLaunchFilesOlderThanTheirLifetime) {
  fs::create_directories(folder());
  // The first two rows differ in age, the rest in name: no hex digits, another name, another
  // extension. These stay however old they are. The expectations need kLifetime to lie between 1
  // and 120 seconds.
  const struct Row {
    const char* name;
    milliseconds age;
    bool removed;
  } rows[] = {
      {"launch-0123456789abcdef0123456789abcdef.html", milliseconds(120000), true},
      {"launch-fedcba9876543210fedcba9876543210.html", milliseconds(1000), false},
      {"launch-.html", milliseconds(120000), false},
      {"notes.html", milliseconds(120000), false},
      {"launch-0123456789abcdef0123456789abcdef.txt", milliseconds(120000), false},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const Row& row : rows) {
    std::ofstream(fs::path(folder()) / row.name) << "x";
    // Backdated only after the stream above has closed, because writing would set the time to now
    // again.
    fs::last_write_time(fs::path(folder()) / row.name, now - row.age);
  }
  removeStaleLaunchFiles(folder(), LaunchFile::kLifetime);
  for (const Row& row : rows) EXPECT_EQ(!fs::exists(fs::path(folder()) / row.name), row.removed) << row.name;
}

}  // namespace
