#include "search/content.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t kRead = 262144;

class FileContains : public ScratchDirTest {
 protected:

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  // A file of `size` bytes that are all zero except `tail` at its end;
  // sparse where the file system allows, so it costs no disk space.
  std::string sparseWithTail(const std::string& name, std::uintmax_t size, const std::string& tail) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size - tail.size());
    std::ofstream(p, std::ios::binary | std::ios::app) << tail;
    return p.string();
  }

};

TEST_F(FileContains, MatchesLowerCasedBytes) {
  const struct Row {
    const char* name;
    std::string contents;
    const char* needle;  // already lower-cased, as the matcher hands it over
    bool found;
  } rows[] = {
      {"upper-case text, lower-case needle", "HELLO WORLD", "hello", true},
      {"text absent", "say goodbye", "hello", false},
      {"split across the first read boundary", std::string(kRead - 3, 'x') + "hello", "hello", true},
      {"split across the second read boundary", std::string(2 * kRead - 2, 'x') + "HELLO", "hello", true},
      {"one-byte needle just after a boundary", std::string(kRead, 'x') + "Q", "q", true},
      {"non-ASCII capital letter", "Das ist Ärger", "ärger", true},
      {"no full case folding", "Straße", "strasse", false},
      {"mapping that shortens the text", "\u212AELVIN", "kelvin", true},  // Kelvin sign
      {"dotted capital I lowers to ASCII", "\xFF\u0130STANBUL", "istanbul", true},
      {"Kelvin sign cut by a read boundary", std::string(kRead - 2, 'x') + "\u212Aelvin", "kelvin", false},
      {"binary bytes around ASCII text", "\x80\xC4\xFFNeedle\xE2\x84", "needle", true},
      {"binary byte inside the text", "nee\xC4\xB1" "dle", "needle", false},
      {"invalid byte reads as U+FFFD", "a\xFF!", "a\uFFFD!", true},
      {"letter cut by a read boundary", std::string(kRead - 1, 'x') + "Ärger", "ärger", false},
      {"letter just before a read boundary", std::string(kRead - 2, 'x') + "Ärger", "ärger", true},
      {"UTF-16 text", std::string("\xFF\xFEh\0e\0l\0l\0o\0", 12), "hello", false},
      {"empty file", "", "hello", false},
      {"needle longer than the file", "hell", "hello", false},
      {"empty needle", "anything", "", false},
  };
  for (const Row& row : rows) {
    const std::string path = write("f.bin", row.contents);
    EXPECT_EQ(fileContains(path, row.needle, static_cast<std::int64_t>(row.contents.size())), row.found) << row.name;
  }
}

TEST_F(FileContains, SizeCutOffGoesByTheListedSize) {
  const std::string path = write("small.txt", "hello");
  EXPECT_TRUE(fileContains(path, "hello", kMaxContentSearchSize));
  EXPECT_FALSE(fileContains(path, "hello", kMaxContentSearchSize + 1));
}

TEST_F(FileContains, FileOfExactlyTheCutOffIsSearchedToItsEnd) {
  const struct Row {
    const char* name;
    std::uintmax_t size;
    bool found;
  } rows[] = {
      {"at the cut-off", 209715200, true},
      {"one byte over", 209715201, false},
  };
  for (const Row& row : rows) {
    const std::string path = sparseWithTail("sparse.bin", row.size, "needle");
    EXPECT_EQ(fileContains(path, "needle", static_cast<std::int64_t>(fs::file_size(path))), row.found) << row.name;
  }
}

TEST_F(FileContains, WhatCannotBeOpenedDoesNotMatch) {
  EXPECT_FALSE(fileContains((dir_ / "missing.txt").string(), "hello", 5)) << "missing file";
  fs::create_directory(dir_ / "hello");
  EXPECT_FALSE(fileContains((dir_ / "hello").string(), "hello", 0)) << "folder";
}

}  // namespace
