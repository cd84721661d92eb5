// The saved index: what is written is read back whole, and anything that
// is not wholly such a file is refused rather than half read.
#include "index/index_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "tests/unit/index_tree.h"
#include "tests/unit/scratch_dir.h"

namespace {

std::vector<SavedPlace> sample() {
  const NodePtr stale = folderNode("b", {}, {"z"})->staleCopy();
  return {{"/home/u", folderNode("/home/u", {folderNode("a", {}, {"x", "y"}), stale}, {"a.txt", ".dot"})},
          {"/data", folderNode("/data", {}, {})}};
}

void expectSame(const FolderNode& a, const FolderNode& b) {
  EXPECT_EQ(a.name(), b.name());
  EXPECT_EQ(a.stale, b.stale);
  EXPECT_EQ(a.total, b.total);
  EXPECT_TRUE(a.contents().sameAs(b.contents())) << a.name();
  ASSERT_EQ(a.subs().size(), b.subs().size());
  for (size_t i = 0; i < a.subs().size(); ++i) expectSame(*a.subs()[i], *b.subs()[i]);
}

TEST(IndexFile, WhatIsWrittenIsReadBack) {
  const std::vector<SavedPlace> places = sample();
  const auto read = decodeIndex(encodeIndex(places));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), places.size());
  for (size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ((*read)[i].root, places[i].root);
    expectSame(*(*read)[i].tree, *places[i].tree);
  }
}

TEST(IndexFile, DamagedTruncatedAndForeignFilesAreRefused) {
  const std::string good = encodeIndex(sample());
  std::vector<std::pair<std::string, std::string>> rows = {
      {"empty", ""},
      {"foreign", "{\"roots\":[]}"},
      {"truncated", good.substr(0, good.size() - 1)},
      {"longer", good + "x"},
      {"header only", good.substr(0, 28)},
  };
  std::string version = good;
  version[8] = 2;
  rows.emplace_back("other version", version);
  for (size_t at : {size_t{30}, good.size() / 2, good.size() - 1}) {
    std::string flipped = good;
    flipped[at] ^= 0x20;
    rows.emplace_back("byte " + std::to_string(at) + " changed", flipped);
  }
  for (const auto& [name, bytes] : rows) EXPECT_FALSE(decodeIndex(bytes)) << name;
}

// With a matching checksum, a tree that no scan could have made is
// refused too: names out of order, a sub-folder its parent does not list.
TEST(IndexFile, IllFormedTreesAreRefused) {
  const NodePtr unordered = [] {
    const NodePtr n = folderNode("/r", {}, {"a", "b"});
    std::string names(n->contents().names());
    std::swap(names[0], names[1]);
    std::vector<IndexRecord> records;
    for (size_t i = 0; i < n->contents().size(); ++i) records.push_back(n->contents().record(i));
    return FolderNode::make("/r", FolderContents(records, names), {});
  }();
  const NodePtr unlisted = [] {
    const NodePtr n = folderNode("/r", {}, {"a"});
    const NodePtr a = folderNode("a", {}, {});  // "a" is a file
    return FolderNode::make("/r", n->contents(), std::span(&a, 1));
  }();
  for (const NodePtr& tree : {unordered, unlisted}) EXPECT_FALSE(decodeIndex(encodeIndex({{"/r", tree}})));
}

// Names that no listing gives: each would make a walk of the index leave
// its folder or end a path early, as an entry's name or as a sub-folder's.
TEST(IndexFile, NamesNoFolderCanHoldAreRefused) {
  using namespace std::string_literals;
  std::vector<std::string> names = {"a/b", "/", "a\0b"s, "\0"s, ".", "..", ""};
  if (kNativePathStyle == PathStyle::windows) names.push_back("a\\b");
  for (const std::string& name : names) {
    EXPECT_FALSE(decodeIndex(encodeIndex({{"/r", folderNode("/r", {}, {"a", name})}}))) << "file " << name;
    EXPECT_FALSE(decodeIndex(encodeIndex({{"/r", folderNode("/r", {folderNode(name, {}, {"x"})})}})))
        << "folder " << name;
  }
  EXPECT_TRUE(decodeIndex(encodeIndex({{"/r", folderNode("/r", {folderNode("...", {})}, {".a", "a b"})}})))
      << "names that merely look odd";
}

class SavedIndexFileTest : public ScratchDirTest {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The file's refusal, or "opened".
  static std::string outcome(const std::string& path) {
    std::string whyNot;
    const std::optional<SavedIndexFile> file = SavedIndexFile::open(path, whyNot);
    return file ? "opened" : whyNot;
  }
};

TEST_F(SavedIndexFileTest, OpensWhatWasSaved) {
  const std::string path = write("index.bin", encodeIndex(sample()));
  std::string whyNot;
  const std::optional<SavedIndexFile> file = SavedIndexFile::open(path, whyNot);
  ASSERT_TRUE(file) << whyNot;
  const std::vector<SavedPlace> read = placesOf(file->view());
  ASSERT_EQ(read.size(), 2u);
  expectSame(*read[0].tree, *sample()[0].tree);
}

// A file is refused for its size from its header alone: neither mapped nor
// checksummed, which would read all of it.
TEST_F(SavedIndexFileTest, SizesOtherThanTheHeaderSaysAreRefusedUnread) {
  const std::string good = encodeIndex(sample());
  // A header claiming a payload larger than any index file may hold.
  std::string claimsHuge = good.substr(0, 28);
  const std::uint64_t huge = std::uint64_t{2} << 30;
  std::memcpy(claimsHuge.data() + 12, &huge, sizeof huge);
  const struct Row {
    const char* name;
    std::string bytes;
    std::uint64_t sparseSize;  // grown to this with holes when not 0
    std::string refusal;
  } rows[] = {
      {"longer than its header says", good + "x", 0,
       std::to_string(good.size() + 1) + " bytes where its header says " + std::to_string(good.size())},
      {"header claims more than any index", claimsHuge, 0, "more than any index holds"},
      {"sparse 2 GiB, header claiming all of it", claimsHuge, huge + 28,
       std::to_string(huge + 28) + " bytes, more than any index holds"},
      {"sparse 2 GiB behind a small index's header", good, huge,
       std::to_string(huge) + " bytes, more than any index holds"},
      {"not an index", "{\"roots\":[]}", 0, "not an index file"},
      {"empty", "", 0, "not an index file"},
      {"damaged", good.substr(0, good.size() - 1) + "?", 0, "damaged or ill-formed"},
  };
  for (const Row& row : rows) {
    const std::string path = write("index.bin", row.bytes);
    if (row.sparseSize) std::filesystem::resize_file(path, row.sparseSize);
    const std::string got = outcome(path);
    EXPECT_NE(got.find(row.refusal), std::string::npos) << row.name << ": " << got;
  }
  EXPECT_EQ(outcome((dir_ / "missing").string()), "cannot be read");
  EXPECT_EQ(outcome(dir_.string()), "cannot be read") << "a folder";
}

}  // namespace
