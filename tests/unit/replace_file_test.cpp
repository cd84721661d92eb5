/*
 * Checks on real files that replaceFileContent swaps in the whole new content or fails and leaves
 * the folder as it was. Each test works in its own scratch folder and lists it afterwards, so a
 * leftover temporary file would show.
 */
#include "platform/replace_file.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ScratchDirTest {
 protected:

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }

};

TEST_F(ReplaceFile, CreatesThenReplacesTheWholeContentLeavingNothingBeside) {
  const std::string path = (dir_ / "state.json").string();
  ASSERT_TRUE(replaceFileContent(path, "a much longer first content").ok());
  EXPECT_EQ(readWhole(path), "a much longer first content");
  // Shorter than the first content, so old bytes left at the end would show.
  ASSERT_TRUE(replaceFileContent(path, "short").ok());
  EXPECT_EQ(readWhole(path), "short");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(ReplaceFile, AFailureIsReportedAndLeavesWhatWasThere) {
  const fs::path folder = dir_ / "taken";
  // The target is a folder with something in it, which must survive the failed call.
  fs::create_directories(folder / "inside");
  const FileStatus status = replaceFileContent(folder.string(), "bytes");
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error.find("taken"), std::string::npos) << status.error;
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});

  const FileStatus missing = replaceFileContent((dir_ / "no" / "f.json").string(), "bytes");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});

  // Nothing is made against the working folder, not even for a moment.
  const fs::path before = fs::current_path();
  // Makes the scratch folder the working folder, so that a file made from a relative path would
  // appear in names(). The old one is restored before the checks, as it is shared by the whole
  // process and this folder is about to be removed.
  fs::current_path(dir_);
  const bool relative = replaceFileContent("f.json", "bytes").ok();
  const bool empty = replaceFileContent("", "bytes").ok();
  fs::current_path(before);
  EXPECT_FALSE(relative);
  EXPECT_FALSE(empty);
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}

}  // namespace
