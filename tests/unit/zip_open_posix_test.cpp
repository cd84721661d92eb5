// A FIFO behind an archive's name must be refused, not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/zip_open.h"

namespace {

TEST(OpenZipPosix, RefusesAFifoWithoutWaiting) {
  const std::filesystem::path fifo = std::filesystem::temp_directory_path() / "sk-zip-fifo.docx";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(openZip(fifo.string()));
  std::filesystem::remove(fifo);
}

}  // namespace
