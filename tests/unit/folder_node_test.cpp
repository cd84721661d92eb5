// The index's node store: path copying keeps old snapshots whole and
// shares what did not change; paths split against a place's root.
#include "index/folder_node.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/unit/index_tree.h"

namespace {

TEST(FolderNode, RecordsStayCompact) {
  static_assert(sizeof(IndexRecord) == 32);
  const NodePtr n = folderNode("r", {}, {"b.txt", "a.txt", "c"});
  EXPECT_EQ(n->contents->name(0), "a.txt");
  EXPECT_EQ(n->contents->name(2), "c");
  EXPECT_EQ(n->contents->find("b.txt"), 1u);
  EXPECT_EQ(n->contents->find("b"), 3u);
}

TEST(FolderNode, ReplacingCopiesAncestorsAndSharesTheRest) {
  const NodePtr deep = folderNode("deep", {}, {"x"});
  const NodePtr a = folderNode("a", {deep}, {"f1"});
  const NodePtr b = folderNode("b", {}, {"f2", "f3"});
  const NodePtr root = folderNode("/r", {a, b});
  EXPECT_EQ(root->total, 2 + 2 + 1 + 2);

  const NodePtr newDeep = folderNode("deep", {}, {"x", "y", "z"});
  const NodePtr updated = replaceNode(root, {"a", "deep"}, newDeep);
  EXPECT_EQ(updated->total, root->total + 2);
  EXPECT_EQ(updated->child("b"), b.get()) << "an untouched sibling is shared";
  EXPECT_NE(updated->child("a"), a.get()) << "an ancestor is copied";
  EXPECT_EQ(updated->child("a")->child("deep"), newDeep.get());
  // The old snapshot is whole and unchanged.
  EXPECT_EQ(root->child("a")->child("deep")->contents->size(), 1u);
  EXPECT_EQ(root->total, 7);

  const NodePtr removed = replaceNode(updated, {"a", "deep"}, nullptr);
  EXPECT_EQ(removed->child("a")->child("deep"), nullptr);
  EXPECT_EQ(removed->total, 2 + 2 + 2);

  // A node below a folder the tree does not hold leaves the tree as it was.
  EXPECT_EQ(replaceNode(root, {"gone", "deep"}, newDeep), root);
  // A folder its parent lists but that had no node (not listable before) is added.
  EXPECT_EQ(replaceNode(removed, {"a", "deep"}, newDeep)->child("a")->child("deep"), newDeep.get());
  // A name the parent does not list as a folder is not.
  EXPECT_EQ(replaceNode(root, {"a", "f1"}, newDeep), root);
}

TEST(FolderNode, StaleMarksReachTheRootAndAreSeenOnTheWay) {
  const NodePtr deep = folderNode("deep", {}, {"x"});
  const NodePtr root = folderNode("/r", {folderNode("a", {deep}), folderNode("b", {})});
  auto marked = std::make_shared<FolderNode>(*root->child("a"));
  marked->stale = true;
  sumUp(*marked);
  const NodePtr updated = replaceNode(root, {"a"}, marked);
  EXPECT_TRUE(updated->staleBelow);
  EXPECT_FALSE(updated->child("b")->staleBelow);
  bool stale = false;
  ASSERT_NE(findNode(*updated, {"a", "deep"}, false, &stale), nullptr);
  EXPECT_TRUE(stale) << "a folder below a stale one is stale too";
  ASSERT_NE(findNode(*updated, {"b"}, false, &stale), nullptr);
  EXPECT_FALSE(stale);
}

TEST(FolderNode, FindingIgnoresCaseOnlyWhenAsked) {
  const NodePtr root = folderNode("C:\\", {folderNode("Users", {folderNode("Ann", {})})});
  EXPECT_EQ(findNode(*root, {"users", "ann"}, false), nullptr);
  EXPECT_EQ(findNode(*root, {"users", "ann"}, true), root->child("Users")->child("Ann"));
}

TEST(FolderNode, RelativeElements) {
  if (pathSeparator() != '/') GTEST_SKIP() << "the rows are written with POSIX paths";
  struct Row {
    const char* root;
    const char* folder;
    bool ignoreCase;
    std::optional<std::vector<std::string_view>> want;
  };
  const Row rows[] = {
      {"/r", "/r", false, std::vector<std::string_view>{}},
      {"/r", "/r/a/b", false, std::vector<std::string_view>{"a", "b"}},
      {"/", "/a", false, std::vector<std::string_view>{"a"}},
      {"/r", "/rx/a", false, std::nullopt},
      {"/r", "/", false, std::nullopt},
      {"/r", "/R/a", false, std::nullopt},
      {"/r", "/R/a", true, std::vector<std::string_view>{"a"}},
      {"/r", "/r//a", false, std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(relativeElements(row.root, row.folder, row.ignoreCase), row.want) << row.folder;
}

}  // namespace
