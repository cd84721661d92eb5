// The index's node store: path copying keeps old snapshots whole and
// shares what did not change; paths split against a place's root.
#include "index/folder_node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "platform/paths.h"
#include "tests/unit/index_tree.h"

namespace {

// The sizes are checked at compile time, so a field that makes either type larger stops the build.
// The names go in unsorted and come back sorted, as a.txt, b.txt, c. Looking up "b" gives 3, the
// number of entries, which stands for not found: the start of a name is no match.
TEST(FolderNode, RecordsStayCompact) {
  static_assert(sizeof(IndexRecord) == 32);
  static_assert(sizeof(FolderNode) == 40, "a folder's node, before its sub-folders, name and entries");
  const NodePtr n = folderNode("r", {}, {"b.txt", "a.txt", "c"});
  EXPECT_EQ(n->contents().name(0), "a.txt");
  EXPECT_EQ(n->contents().name(2), "c");
  EXPECT_EQ(n->contents().find("b.txt"), 1u);
  EXPECT_EQ(n->contents().find("b"), 3u);
}

// Entries in name order, each with the information it was made with.
struct Entries {
  // Both lists run in parallel: the record at an index belongs to the name at that index.
  std::vector<std::string> names;
  std::vector<IndexRecord> records;

  // Nothing is sorted here, so callers must add in name order. With known false the numbers are
  // ignored and the record is made from its kind alone.
  void add(std::string name, std::int64_t size, std::int64_t modified, std::int64_t created, bool known = true,
           bool isDir = false) {
    FileInfo info;
    info.isDir = isDir;
    info.isRegular = !isDir;
    info.size = size;
    info.modifiedMs = modified;
    info.createdMs = created;
    names.push_back(std::move(name));
    records.push_back(makeRecord(isDir ? EntryKind::dir : EntryKind::file, known ? std::optional(info) : std::nullopt));
  }
  // Joins the names without separators and gives each record the offset where its name ends: "a",
  // "aa", "aaa" end at 1, 3 and 6. The offsets are stored in records itself, so this must run
  // before records is compared with what the folder reads back.
  FolderContents contents() {
    std::string all;
    for (size_t i = 0; i < names.size(); ++i) {
      all += names[i];
      records[i].nameEnd = static_cast<std::uint32_t>(all.size());
    }
    return FolderContents(records, all);
  }
};

// The tests pad the numbers with zeros, so that name order is also number order: e000009 comes
// before e000010. The result must fit in 31 characters, as anything longer is cut.
std::string numbered(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// Each number a record holds reads back as it went in, whatever the spread
// of the folder's numbers and the length of its names.
TEST(FolderNode, RecordsReadBackExactly) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kNow = 1767225600000;  // 2026-01-01 in milliseconds
  struct Row {
    const char* name;
    std::function<void(Entries&)> make;
  };
  const Row rows[] = {
      {"empty", [](Entries&) {}},
      {"one entry", [](Entries& e) { e.add("only", 5, kNow, kNow); }},
      {"the extremes of 64 bits",
       [](Entries& e) {
         // The modified times run from kMin to kMax, a spread that a signed 64-bit number cannot
         // hold.
         e.add("a", 0, kMin, kMax);
         e.add("b", kMax, kMax, kMin);
         e.add("c", kMin, 0, -1);
       }},
      {"created at one extreme, changed at the other",
       [](Entries& e) {
         e.add("a", 1, kMax, kMin);
         e.add("b", 2, kMax, kMin + 1);
       }},
      {"times before 1970 and centuries apart",
       [](Entries& e) {
         e.add("a", 1, -2208988800000, kNow);          // 1900
         e.add("b", 2, kNow, 7258118400000);           // 2200
         e.add("c", 3, kNow + 1, kNow - 1);
       }},
      {"entries without information among others",
       [](Entries& e) {
         e.add("a", 10, kNow + 5, kNow + 7);
         e.add("b", 0, 0, 0, false);
         e.add("c", 1 << 30, kNow, kNow, true, true);
         e.add("d", 0, 0, 0, false);
       }},
      {"only entries without information",
       [](Entries& e) {
         e.add("a", 0, 0, 0, false);
         e.add("b", 0, 0, 0, false);
       }},
      {"names past 255 bytes in all",
       [](Entries& e) {
         // Two names of 203 bytes make 406, so the second name's end no longer fits in one byte.
         for (int i = 0; i < 2; ++i) e.add(numbered("%03d", i) + std::string(200, 'n'), i, kNow, kNow);
       }},
      {"names past 65,535 bytes in all",
       [](Entries& e) {
         // 300 names of 255 bytes make 76,500, so the later ends no longer fit in two bytes.
         for (int i = 0; i < 300; ++i) e.add(numbered("%03d", i) + std::string(252, 'n'), i, kNow + i, kNow);
       }},
      {"70,000 entries",
       [](Entries& e) {
         // The index is widened before it is squared: 69,999 squared is 4,899,860,001, more than
         // 32 bits can hold.
         for (int i = 0; i < 70000; ++i)
           e.add(numbered("e%06d", i), static_cast<std::int64_t>(i) * i, kNow + i * 1000LL, kNow - i);
       }},
      {"names that begin alike",
       [](Entries& e) {
         // Several names are the beginning of others, so a lookup must compare whole names to land
         // on the right entry.
         for (const char* n : {"a", "aa", "aaa", "aab", "ab", "b"}) e.add(n, 1, kNow, kNow);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entries e;
    row.make(e);
    const FolderContents c = e.contents();
    const FolderContents copy = c;
    ASSERT_EQ(c.size(), e.names.size());
    EXPECT_TRUE(copy.sameAs(c));
    for (size_t i = 0; i < c.size(); ++i) {
      ASSERT_EQ(c.name(i), e.names[i]) << i;
      ASSERT_EQ(c.record(i), e.records[i]) << i;
      ASSERT_EQ(c.kind(i), e.records[i].kind) << i;
      ASSERT_EQ(c.find(e.names[i]), i);
      ASSERT_EQ(copy.record(i), e.records[i]) << i;
    }
    // This name sorts after all those used in the rows, so the search runs off the end and returns
    // the size, which is 0 for the empty folder.
    EXPECT_EQ(c.find("zz-not-there"), c.size());
  }
}

// A record's information replaced, as when a folder's own is read again
// after its parent was listed: the new numbers may lie outside what the
// folder's others span, and nothing else changes.
TEST(FolderNode, InformationReplacedReadsBackAndLeavesTheRest) {
  constexpr std::int64_t kNow = 1767225600000;
  struct Row {
    const char* name;
    std::int64_t size, modified, created;
    bool known;
  };
  const Row rows[] = {
      {"the same numbers", 20, kNow + 2, kNow + 2, true},
      {"within the others' spread", 15, kNow + 1, kNow, true},
      {"far above", std::int64_t{1} << 50, kNow * 2, kNow + 86400000LL * 365, true},
      {"below the smallest", 0, -5, -2208988800000, true},
      {"information no longer known", 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entries e;
    // The sizes span 10 to 30 and the modified times kNow to kNow + 3. The row with 15 and kNow +
    // 1 stays inside that; those with a size of 0 or two to the 50th fall outside.
    e.add("a", 10, kNow, kNow);
    e.add("b", 20, kNow + 2, kNow + 2, true, true);
    e.add("c", 30, kNow + 3, kNow + 1);
    FolderContents c = e.contents();
    const FolderContents before = c;
    FileInfo info;
    info.isDir = true;
    info.size = row.size;
    info.modifiedMs = row.modified;
    info.createdMs = row.created;
    IndexRecord wanted = makeRecord(EntryKind::dir, row.known ? std::optional(info) : std::nullopt);
    c.setInfo(1, wanted);
    // The record passed to setInfo had no name offset, and the entry must keep its own, which is 2
    // for "b" after "a". It is filled in only now, for the comparison.
    wanted.nameEnd = e.records[1].nameEnd;
    EXPECT_EQ(c.record(1), wanted);
    EXPECT_EQ(c.record(0), e.records[0]);
    EXPECT_EQ(c.record(2), e.records[2]);
    EXPECT_EQ(c.name(1), "b");
    // Only the first row puts back what was there, so only then may the contents still count as
    // the same.
    EXPECT_EQ(c.sameAs(before), std::string_view(row.name) == "the same numbers");
    EXPECT_EQ(before.record(1), e.records[1]) << "a copy made before is unchanged";
  }
}

TEST(FolderNode, ReplacingCopiesAncestorsAndSharesTheRest) {
  const NodePtr deep = folderNode("deep", {}, {"x"});
  const NodePtr a = folderNode("a", {deep}, {"f1"});
  const NodePtr b = folderNode("b", {}, {"f2", "f3"});
  const NodePtr root = folderNode("/r", {a, b});
  // A node's total is its own entries plus the totals of the nodes below it: 2 in the root, 2 in
  // a, 1 in deep and 2 in b.
  EXPECT_EQ(root->total, 2 + 2 + 1 + 2);

  const NodePtr newDeep = folderNode("deep", {}, {"x", "y", "z"});
  const NodePtr updated = replaceNode(root, {"a", "deep"}, newDeep);
  EXPECT_EQ(updated->total, root->total + 2);
  // Compares addresses, not contents: a sibling that was copied needlessly would fail here even
  // with equal entries.
  EXPECT_EQ(updated->child("b"), b.get()) << "an untouched sibling is shared";
  EXPECT_NE(updated->child("a"), a.get()) << "an ancestor is copied";
  EXPECT_EQ(updated->child("a")->child("deep"), newDeep.get());
  // The old snapshot is whole and unchanged.
  EXPECT_EQ(root->child("a")->child("deep")->contents().size(), 1u);
  EXPECT_EQ(root->total, 7);

  // A null node takes the folder's node out but leaves its entry in the parent's list. The total
  // of 9 falls by the three files of deep to 6, and a still counts two entries.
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

// Only a is marked. The root learns of it through staleBelow, while deep carries no mark of its
// own and is known to be stale only because findNode passes a on the way down.
TEST(FolderNode, StaleMarksReachTheRootAndAreSeenOnTheWay) {
  const NodePtr deep = folderNode("deep", {}, {"x"});
  const NodePtr root = folderNode("/r", {folderNode("a", {deep}), folderNode("b", {})});
  const NodePtr updated = replaceNode(root, {"a"}, root->child("a")->staleCopy());
  EXPECT_TRUE(updated->staleBelow);
  EXPECT_FALSE(updated->child("b")->staleBelow);
  bool stale = false;
  ASSERT_NE(findNode(*updated, {"a", "deep"}, false, &stale), nullptr);
  EXPECT_TRUE(stale) << "a folder below a stale one is stale too";
  // The flag still holds true from the lookup before, so findNode must also clear it when nothing
  // on the way is stale.
  ASSERT_NE(findNode(*updated, {"b"}, false, &stale), nullptr);
  EXPECT_FALSE(stale);
}

// Ignoring case affects only the comparison: the lookup returns the very node stored under "Users"
// and "Ann".
TEST(FolderNode, FindingIgnoresCaseOnlyWhenAsked) {
  const NodePtr root = folderNode("C:\\", {folderNode("Users", {folderNode("Ann", {})})});
  EXPECT_EQ(findNode(*root, {"users", "ann"}, false), nullptr);
  EXPECT_EQ(findNode(*root, {"users", "ann"}, true), root->child("Users")->child("Ann"));
}

// An empty list means the folder is the root itself, while nullopt means it does not lie under the
// root. "/rx/a" begins with the text "/r" but not with that element, and the empty element in
// "/r//a" is refused. A root of "/" already ends in the separator, so "a" follows it directly.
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
