// Writing a new file on Linux when the system refuses more bytes.
#include "platform/new_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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

}  // namespace
