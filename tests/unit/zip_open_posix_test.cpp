// A FIFO behind an archive's name must be refused, not waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/zip_open.h"
#include "tests/unit/scratch_dir.h"

namespace {

TEST(OpenZipPosix, RefusesAFifoWithoutWaiting) {
  const std::filesystem::path fifo = scratchPath("zip-fifo.docx");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(openZip(fifo.string()));
  std::filesystem::remove(fifo);
}

}  // namespace
