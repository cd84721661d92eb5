// A file's bytes read in place.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/scratch_dir.h"

namespace {

class MappedFileTest : public ScratchDirTest {};

TEST_F(MappedFileTest, HoldsTheWholeFileAsLongAsACopyLives) {
  const std::string text(100000, 'q');
  std::ofstream((dir_ / "f.bin"), std::ios::binary) << "head" << text;
  std::ofstream((dir_ / "empty"), std::ios::binary);
  // Lives outside the block, so it outlasts the object it is copied from; the comparison below
  // then reads the mapping through the copy alone.
  std::optional<MappedFile> copy;
  {
    const std::optional<MappedFile> file = MappedFile::open((dir_ / "f.bin").string());
    ASSERT_TRUE(file);
    copy = file;
  }
  EXPECT_EQ(copy->bytes(), "head" + text);
  const std::optional<MappedFile> empty = MappedFile::open((dir_ / "empty").string());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes().empty());
  EXPECT_FALSE(MappedFile::open((dir_ / "missing").string()));
  EXPECT_FALSE(MappedFile::open(dir_.string())) << "a folder";
  // The 4 bytes of "head" and the 100000 after them make 100004. A limit of 100003 refuses the
  // file and one of 100004 accepts it, so the limit is inclusive.
  const std::uint64_t size = 4 + text.size();
  EXPECT_FALSE(MappedFile::open((dir_ / "f.bin").string(), size - 1)) << "larger than allowed";
  EXPECT_TRUE(MappedFile::open((dir_ / "f.bin").string(), size)) << "exactly as large as allowed";
}

}  // namespace
