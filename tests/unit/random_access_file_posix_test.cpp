// What delivery meets on Linux besides files and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/random_access_file.h"
#include "tests/unit/scratch_dir.h"

namespace {

// With no writer at the other end, an ordinary blocking open of a FIFO for reading would hang this
// test.
TEST(RandomAccessFilePosix, OpensAFifoWithoutWaitingAndCallsItNoFile) {
  const std::filesystem::path fifo = scratchPath("raf-fifo");
  // A FIFO left under this name would make mkfifo fail, because it refuses a path that exists.
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* path : {fifo.c_str(), "/dev/null"}) {
    std::optional<RandomAccessFile> file = RandomAccessFile::open(path);
    ASSERT_TRUE(file) << path;
    FileInfo info;
    ASSERT_TRUE(file->info(info)) << path;
    EXPECT_FALSE(info.isRegular) << path;
    EXPECT_FALSE(info.isDir) << path;
  }
  std::filesystem::remove(fifo);
}

}  // namespace
