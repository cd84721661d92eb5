// The index's file across runs: a version is written once, a failed write
// leaves it to be written again, and what is not wholly ours loads as
// nothing.
#include "index/index_store.h"

#include <gtest/gtest.h>

#include "tests/unit/index_tree.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class IndexStoreTest : public ScratchDirTest {
 protected:
  // The store asks for its content through a callback that reads content_ from the fixture, so a
  // change() made after the store was built is what the next save() writes. The callback holds
  // this, so the fixture must outlive the store.
  IndexStore store(const fs::path& path) {
    return IndexStore(path.string(), [this] { return content_; });
  }
  // Raising the version is what makes the next save() write: new places under an old version would
  // be taken as already written.
  void change(const std::string& root) {
    content_.places = {{root, folderNode(root, {folderNode("a", {}, {"x"})}, {"f.txt"})}};
    ++content_.version;
  }

  IndexContent content_;
};

TEST_F(IndexStoreTest, EachVersionIsWrittenOnceAndLoadsBack) {
  const fs::path file = dir_ / "index.bin";
  IndexStore kept = store(file);
  EXPECT_TRUE(kept.load().empty()) << "no file yet";
  change("/one");
  ASSERT_TRUE(kept.save());
  ASSERT_EQ(kept.load().size(), 1u);
  EXPECT_EQ(kept.load()[0].root, "/one");

  // With the file gone, a second write would show by bringing it back, while save() still reports
  // success.
  fs::remove(file);
  EXPECT_TRUE(kept.save()) << "the same version again";
  EXPECT_FALSE(fs::exists(file)) << "a version already written is not written again";
  change("/two");
  ASSERT_TRUE(kept.save());
  EXPECT_EQ(kept.load().at(0).root, "/two");
}

TEST_F(IndexStoreTest, AFailedWriteIsWrittenByTheNextSave) {
  const fs::path file = dir_ / "later" / "index.bin";
  IndexStore kept = store(file);
  change("/one");
  EXPECT_FALSE(kept.save()) << "its folder is missing";
  fs::create_directories(file.parent_path());
  // No change() comes between the two saves, so this passes only if the failed attempt did not
  // count its version as written.
  ASSERT_TRUE(kept.save());
  EXPECT_EQ(kept.load().size(), 1u);
}

TEST_F(IndexStoreTest, WhatIsNotWhollyOurFileLoadsAsNothing) {
  const fs::path file = dir_ / "index.bin";
  IndexStore kept = store(file);
  change("/one");
  ASSERT_TRUE(kept.save());
  // One byte short is enough for the whole index to be dropped, not just its last entry.
  fs::resize_file(file, fs::file_size(file) - 1);
  EXPECT_TRUE(kept.load().empty());
  EXPECT_FALSE(IndexStore("", [this] { return content_; }).save()) << "nothing is kept without a path";
}

}  // namespace
