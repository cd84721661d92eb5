// The saved index: what is written is read back whole, and anything that
// is not wholly such a file is refused rather than half read.
#include "index/index_file.h"

#include <gtest/gtest.h>

#include "tests/unit/index_tree.h"

namespace {

std::vector<SavedPlace> sample() {
  auto stale = std::make_shared<FolderNode>(*folderNode("b", {}, {"z"}));
  stale->stale = true;
  sumUp(*stale);
  return {{"/home/u", folderNode("/home/u", {folderNode("a", {}, {"x", "y"}), stale}, {"a.txt", ".dot"})},
          {"/data", folderNode("/data", {}, {})}};
}

void expectSame(const FolderNode& a, const FolderNode& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.stale, b.stale);
  EXPECT_EQ(a.total, b.total);
  EXPECT_TRUE(a.contents->sameAs(*b.contents)) << a.name;
  ASSERT_EQ(a.subs.size(), b.subs.size());
  for (size_t i = 0; i < a.subs.size(); ++i) expectSame(*a.subs[i], *b.subs[i]);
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
    auto n = std::make_shared<FolderNode>(*folderNode("/r", {}, {"a", "b"}));
    std::string names(n->contents->names());
    std::swap(names[0], names[1]);
    const std::vector<IndexRecord> records(n->contents->records().begin(), n->contents->records().end());
    n->contents = FolderContents(records, names);
    return n;
  }();
  const NodePtr unlisted = [] {
    auto n = std::make_shared<FolderNode>(*folderNode("/r", {}, {"a"}));
    n->subs.push_back(folderNode("a", {}, {}));  // "a" is a file
    return n;
  }();
  for (const NodePtr& tree : {unordered, unlisted}) EXPECT_FALSE(decodeIndex(encodeIndex({{"/r", tree}})));
}

}  // namespace
