// Writing a new file on Linux when the system refuses more bytes, and the
// modes of what the user alone may open.
#include "platform/new_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/unit/scratch_dir.h"

namespace {

// Lowers the file-size limit for the test, with the signal that would end
// the process ignored, so that a write past it fails as on a full disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit lowered { bytes, old_.rlim_max };
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  struct rlimit old_ {};
  void (*oldHandler_)(int) = nullptr;
};

TEST(NewFilePosix, AWriteTheSystemRefusesPartWayIsReported) {
  const std::string path = scratchPath("newfile-limit.csv").string();
  std::filesystem::remove(path);
  CreatedFile created = NewFile::create(path);
  ASSERT_TRUE(created.file) << created.status.error;
  FileStatus status;
  {
    const ScopedFileSizeLimit limit(4096);
    status = created.file->write(std::string(10000, 'x'));
  }
  EXPECT_EQ(status.error, "write " + path + ": File too large");
  EXPECT_EQ(std::filesystem::file_size(path), 4096u) << "the bytes that fitted were written";
  EXPECT_TRUE(created.file->close().ok());
  std::filesystem::remove(path);
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for the test; a user's may be 0, which grants what a
// creation asks for in full.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

class UserOnlyPosixTest : public ScratchDirTest {};

TEST_F(UserOnlyPosixTest, AFileAndAFolderForTheUserAloneWhateverTheUmask) {
  const ScopedUmask open(0);
  const std::filesystem::path folder = dir_ / "private";
  ASSERT_TRUE(makeUserOnlyFolder(folder.string()).ok());
  EXPECT_EQ(modeOf(folder), 0700u);
  CreatedFile created = NewFile::create((folder / "f").string(), FileAccess::userOnly);
  ASSERT_TRUE(created.file) << created.status.error;
  EXPECT_EQ(modeOf(folder / "f"), 0600u);
  CreatedFile shared = NewFile::create((folder / "g").string());
  ASSERT_TRUE(shared.file) << shared.status.error;
  EXPECT_EQ(modeOf(folder / "g"), 0666u);
}

TEST_F(UserOnlyPosixTest, AFolderThereAlreadyIsTightenedUnlessItIsNoRealFolder) {
  std::filesystem::create_directories(dir_ / "open");
  chmod((dir_ / "open").c_str(), 0777);
  EXPECT_TRUE(makeUserOnlyFolder((dir_ / "open").string()).ok());
  EXPECT_EQ(modeOf(dir_ / "open"), 0700u);

  // The user's own link leads to the folder, which is tightened.
  std::filesystem::create_directories(dir_ / "kept");
  chmod((dir_ / "kept").c_str(), 0755);
  std::filesystem::create_directory_symlink(dir_ / "kept", dir_ / "mine");
  EXPECT_TRUE(makeUserOnlyFolder((dir_ / "mine").string()).ok());
  EXPECT_EQ(modeOf(dir_ / "kept"), 0700u);

  // A link another user put there must not make its target the folder,
  // nor change its mode; nor may a file stand for the folder.
  std::filesystem::create_directories(dir_ / "target");
  chmod((dir_ / "target").c_str(), 0755);
  std::filesystem::create_directory_symlink(dir_ / "target", dir_ / "link");
  const bool linkIsTheirs = lchown((dir_ / "link").c_str(), 65534, 65534) == 0;
  std::ofstream(dir_ / "file") << "x";
  const struct {
    const char* name;
    unsigned mode;
  } refused[] = {{"link", 0755}, {"file", modeOf(dir_ / "file")}};
  for (const auto& row : refused) {
    if (std::string_view(row.name) == "link" && !linkIsTheirs) continue;  // only root can give a link away
    const FileStatus status = makeUserOnlyFolder((dir_ / row.name).string());
    EXPECT_FALSE(status.ok()) << row.name;
    EXPECT_NE(status.error.find((dir_ / row.name).string()), std::string::npos)
        << row.name << ": " << status.error;
  }
  EXPECT_EQ(modeOf(dir_ / "target"), 0755u);
  EXPECT_EQ(modeOf(dir_ / "file"), refused[1].mode);
}

TEST_F(UserOnlyPosixTest, AFolderOfAnotherUserIsRefused) {
  std::filesystem::create_directories(dir_ / "theirs");
  chmod((dir_ / "theirs").c_str(), 0777);
  if (geteuid() != 0 || chown((dir_ / "theirs").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  const FileStatus status = makeUserOnlyFolder((dir_ / "theirs").string());
  EXPECT_EQ(status.error, "open " + (dir_ / "theirs").string() + ": the folder belongs to another user");
  EXPECT_EQ(modeOf(dir_ / "theirs"), 0777u) << "their folder is left as it was";
}

}  // namespace
