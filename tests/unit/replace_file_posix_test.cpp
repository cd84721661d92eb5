// Replacing a file's content on Linux: owner-only permissions and a write
// the system refuses part-way.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

fs::path freshDir(const char* name) {
  const fs::path dir = scratchPath(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ReplaceFilePosix, TheFileIsTheOwnersAloneWhateverTheUmask) {
  const fs::path dir = freshDir("replace-mode");
  const std::string path = (dir / "news.json").string();
  // With a mask of 0 nothing is taken away from the mode asked for, so 0600 can only come from the
  // code under test.
  const mode_t old = umask(0);
  const bool created = replaceFileContent(path, "{}").ok();
  const bool replaced = replaceFileContent(path, "{ }").ok();
  // The mask belongs to the whole process, so it is put back before an ASSERT can leave the test.
  umask(old);
  ASSERT_TRUE(created && replaced);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

TEST(ReplaceFilePosix, AWriteCutShortNeverReachesTheFile) {
  const fs::path dir = freshDir("replace-limit");
  const std::string path = (dir / "news.json").string();
  ASSERT_TRUE(replaceFileContent(path, "old content").ok());
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, the "File too
  // large" looked for below.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops, to 4096 of the 10000 bytes; the hard limit stays, as an
  // unprivileged process could not raise it again.
  const struct rlimit lowered { 4096, old.rlim_max };
  setrlimit(RLIMIT_FSIZE, &lowered);
  const FileStatus status = replaceFileContent(path, std::string(10000, 'x'));
  // Restored before the checks, whose own output could otherwise hit the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(status.error.find("File too large"), std::string::npos) << status.error;
  EXPECT_EQ(readWhole(path), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << "the partial file is gone";
  fs::remove_all(dir);
}

}  // namespace
