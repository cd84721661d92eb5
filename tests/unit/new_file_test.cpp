/*
 * Checks NewFile, which creates a file that must not exist yet, writes to it in pieces and closes
 * it, and removeFile, which deletes one. The tests work on real files in a scratch folder and read
 * the content back. Failures arrive as a status whose error text names the action and the path.
 */
#include "platform/new_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class NewFileTest : public ScratchDirTest {
 protected:

  std::string path(const char* name) const { return (dir_ / name).string(); }


};

TEST_F(NewFileTest, WritesAndClosesANewFile) {
  CreatedFile created = NewFile::create(path("out.csv"));
  ASSERT_TRUE(created.file) << created.status.error;
  EXPECT_TRUE(created.file->write("\xEF\xBB\xBF").ok());
  // The second write must follow the first: the byte order mark stays in front of the 100000
  // bytes.
  EXPECT_TRUE(created.file->write(std::string(100000, 'x')).ok());
  EXPECT_TRUE(created.file->close().ok());
  EXPECT_TRUE(created.file->close().ok()) << "a second close does nothing";
  EXPECT_EQ(readWhole(path("out.csv")), "\xEF\xBB\xBF" + std::string(100000, 'x'));
}

// Two exports in one second used to write the same name, the later one
// emptying the earlier file.
TEST_F(NewFileTest, NeverReplacesAnExistingFile) {
  std::ofstream(path("taken.csv")) << "first export";
  const CreatedFile created = NewFile::create(path("taken.csv"));
  EXPECT_FALSE(created.file);
  // The exists flag tells a taken name from other failures; the missing folder below leaves it
  // false.
  EXPECT_TRUE(created.exists);
  EXPECT_NE(created.status.error.find(path("taken.csv")), std::string::npos) << created.status.error;
  EXPECT_EQ(readWhole(path("taken.csv")), "first export");
}

TEST_F(NewFileTest, AMissingFolderIsAnErrorNamingThePath) {
  const std::string target = path("missing/out.csv");
  const CreatedFile created = NewFile::create(target);
  EXPECT_FALSE(created.file);
  EXPECT_FALSE(created.exists);
  // Only the start is compared, as the system's own wording follows the path.
  EXPECT_TRUE(created.status.error.starts_with("open " + target + ": ")) << created.status.error;
}

TEST_F(NewFileTest, RemoveFileDeletesOnlyWhatIsThere) {
  std::ofstream(path("partial.csv")) << "half";
  EXPECT_TRUE(removeFile(path("partial.csv")).ok());
  EXPECT_FALSE(pathExists(path("partial.csv")));
  // The file is already gone, so the second removal must report an error.
  EXPECT_TRUE(removeFile(path("partial.csv")).error.starts_with("remove " + path("partial.csv") + ": "));
}

}  // namespace
