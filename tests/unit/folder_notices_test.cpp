/*
 * Checks how raw Windows directory notices become a list of changed folders, and the path rules
 * this rests on. Test records are laid out as bytes by one helper, translated through a fresh
 * change set by a second, and turned into text by a third, so that a failing row prints readable
 * folder lists. Damaged buffers must yield one report covering the whole place, never a partial
 * list. The last two tests call the path containment check and the change set directly, without
 * any buffer.
 */
#include "platform/folder_notices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using What = FolderChange::What;

// These are the values of the FILE_ACTION_ constants in the Windows API, spelled out so that the
// test also builds where the Windows headers are absent.
constexpr std::uint32_t kAdded = 1;
constexpr std::uint32_t kRemoved = 2;
constexpr std::uint32_t kModified = 3;
constexpr std::uint32_t kRenamedOld = 4;
constexpr std::uint32_t kRenamedNew = 5;

// The name is relative to the watched place, with backslashes between its elements, and is written
// to the buffer without a terminator.
struct Record {
  std::uint32_t action;
  std::u16string name;
};

// Writes the value low byte first and does not grow the buffer, so the four bytes at that position
// must already exist.
void putDword(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The buffer Windows writes: each record on a 4-byte boundary, the last
// one's NextEntryOffset zero.
std::vector<std::uint8_t> notices(const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes;
  size_t previous = 0;
  for (size_t r = 0; r < records.size(); ++r) {
    const size_t at = bytes.size();
    // A record's offset to the next is known only once the next one starts, so it is filled in one
    // round late. The last record keeps the zero that resize gave it.
    if (r > 0) putDword(bytes, previous, static_cast<std::uint32_t>(at - previous));
    bytes.resize(at + 12 + records[r].name.size() * 2);
    putDword(bytes, at + 4, records[r].action);
    // The length counts bytes, not UTF-16 units: "a\x" is stored as 6.
    putDword(bytes, at + 8, static_cast<std::uint32_t>(records[r].name.size() * 2));
    for (size_t i = 0; i < records[r].name.size(); ++i) {
      bytes[at + 12 + 2 * i] = static_cast<std::uint8_t>(records[r].name[i]);
      bytes[at + 13 + 2 * i] = static_cast<std::uint8_t>(records[r].name[i] >> 8);
    }
    // Rounds up to a multiple of 4, after the last record too: a 3-unit name ends at 12 + 6 = 18
    // and is padded to 20.
    bytes.resize((bytes.size() + 3) / 4 * 4);
    previous = at;
  }
  return bytes;
}

std::vector<FolderChange> read(const std::string& place, const std::vector<std::uint8_t>& bytes) {
  FolderChangeSet changes(PathStyle::windows);
  addDirectoryNotices(place, bytes, changes);
  return changes.take();
}

std::string show(const std::vector<FolderChange>& changes) {
  std::string text;
  for (const FolderChange& c : changes)
    text += c.folder + (c.what == What::everything ? " (everything)\n" : " (entries)\n");
  return text;
}

const std::string kPlace = "C:\\Data";

TEST(DirectoryNotices, EachRecordReportsTheFolderHoldingItsEntry) {
  struct Row {
    const char* name;
    std::string place;
    std::vector<Record> records;
    std::vector<FolderChange> expected;
  };
  // Expected folders are listed in path order, not arrival order: in "one report per folder" the
  // first record names a folder below the place, yet the place comes first. The drive root already
  // ends in a separator, which joining must not double. A surrogate pair becomes one four-byte
  // UTF-8 sequence, while a lone D800 becomes the three bytes ED A0 80 instead of being replaced.
  const Row rows[] = {
      {"added at the top", kPlace, {{kAdded, u"new.txt"}}, {{kPlace, What::entries}}},
      {"removed", kPlace, {{kRemoved, u"a\\old.txt"}}, {{"C:\\Data\\a", What::entries}}},
      {"a modified entry reports itself: it may be a folder whose security changed",
       kPlace,
       {{kModified, u"a\\b\\c"}},
       {{"C:\\Data\\a\\b\\c", What::entries}}},
      {"a folder added reports its parent", kPlace, {{kAdded, u"a\\sub"}}, {{"C:\\Data\\a", What::entries}}},
      {"rename across two folders",
       kPlace,
       {{kRenamedOld, u"x\\f.txt"}, {kRenamedNew, u"y\\z\\f.txt"}},
       {{"C:\\Data\\x", What::entries}, {"C:\\Data\\y\\z", What::entries}}},
      {"one report per folder",
       kPlace,
       {{kAdded, u"a\\1"}, {kModified, u"a"}, {kRemoved, u"a\\2"}, {kModified, u"a"}, {kAdded, u"b"}},
       {{kPlace, What::entries}, {"C:\\Data\\a", What::entries}}},
      {"a drive root",
       "C:\\",
       {{kAdded, u"f"}, {kAdded, u"d\\f"}},
       {{"C:\\", What::entries}, {"C:\\d", What::entries}}},
      {"non-ASCII names",
       kPlace,
       {{kAdded, u"caf\u00e9\\x"}, {kAdded, u"\u6771\u4eac\\\U0001F600\\y"}},
       {{"C:\\Data\\caf\xC3\xA9", What::entries},
        {"C:\\Data\\\xE6\x9D\xB1\xE4\xBA\xAC\\\xF0\x9F\x98\x80", What::entries}}},
      {"a lone surrogate is kept",
       kPlace,
       {{kAdded, u"\xD800\\x"}},
       {{"C:\\Data\\\xED\xA0\x80", What::entries}}},
      {"an unknown action still names a changed folder",
       kPlace,
       {{99, u"a\\x"}},
       {{"C:\\Data\\a", What::entries}}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(show(read(row.place, notices(row.records))), show(row.expected)) << row.name;

  // Wine packs its records on 2-byte boundaries: "f" added, then "d\x" modified.
  const std::vector<std::uint8_t> packed = {14, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0,   0, 'f',  0, 0,   0,
                                            0,  0, 3, 0, 0, 0, 6, 0, 0, 0, 'd', 0, '\\', 0, 'x', 0};
  // The second record starts at 12 + 2 = 14, which is even but no multiple of 4, so demanding
  // 4-byte alignment would reject this valid buffer. Its 6-byte name ends exactly at the buffer's
  // end, 14 + 12 + 6 = 32.
  EXPECT_EQ(show(read(kPlace, packed)), show({{kPlace, What::entries}, {"C:\\Data\\d\\x", What::entries}}));
}

TEST(DirectoryNotices, LostOrMalformedBuffersReportThePlaceWhole) {
  const std::vector<FolderChange> whole = {{kPlace, What::everything}};
  const std::vector<std::uint8_t> two = notices({{kAdded, u"a\\x"}, {kAdded, u"y"}});  // second record at 20
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The NUL row passes its length of 5, since otherwise the string would end at the NUL and the
  // row would test a plain "a". In the last row the good record's folder must not show up
  // separately, as the report for the whole place covers it.
  std::vector<Row> rows = {
      {"empty: the system's buffer overflowed", {}},
      {"shorter than a record", std::vector<std::uint8_t>(8)},
      {"zero-length name", notices({{kAdded, u""}})},
      {"an empty element", notices({{kAdded, u"a\\\\x"}})},
      {"a trailing separator", notices({{kAdded, u"a\\"}})},
      {"a dot-dot element", notices({{kAdded, u"a\\..\\..\\..\\x"}})},
      {"a dot element", notices({{kAdded, u".\\x"}})},
      {"a NUL", notices({{kAdded, std::u16string(u"a\0b\\x", 5)}})},
      {"a slash", notices({{kAdded, u"a/x\\y"}})},
      {"a good record before a bad one", notices({{kAdded, u"a\\x"}, {kAdded, u"..\\x"}})},
  };
  // Each call damages a fresh copy of the two-record buffer, so a row has exactly one fault.
  // Offset 0 holds the first record's distance to the next, 8 its name length and 28 the second
  // record's name length.
  auto patched = [&](const char* name, size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = two;
    putDword(bytes, at, value);
    rows.push_back({name, bytes});
  };
  patched("next record past the end", 0, 400);
  // The buffer is 36 bytes long, so a record at 28 would have 8 bytes left for its 12-byte header.
  patched("next record shorter than a header", 0, 28);
  patched("next record right at the end", 0, static_cast<std::uint32_t>(two.size()));
  patched("next record at an odd offset", 0, 19);
  patched("next record inside this one's name", 0, 12);
  patched("next record offset near 4 GiB", 0, 0xFFFFFFFC);
  patched("name length past the end", 8, 400);
  // The value is even, so the odd-length rule does not catch it, and adding the 12-byte header in
  // 32 bits would wrap to 10 and seem to fit.
  patched("name length near 4 GiB", 8, 0xFFFFFFFE);
  patched("odd name length", 8, 5);
  patched("last record's name past the end", 28, 100);
  patched("last record's odd name length", 28, 1);
  for (const Row& row : rows) EXPECT_EQ(show(read(kPlace, row.bytes)), show(whole)) << row.name;
}

TEST(IsAtOrBelow, WholeElementsOnly) {
  struct Row {
    const char* path;
    const char* folder;
    PathStyle style;
    bool expected;
  };
  // A match must end at a separator or at the end of the path, which rules out "/ab" in "/a".
  // Roots already end in their separator, and an empty folder name contains nothing.
  const Row rows[] = {
      {"/a", "/a", PathStyle::posix, true},
      {"/a/b", "/a", PathStyle::posix, true},
      {"/ab", "/a", PathStyle::posix, false},
      {"/a", "/a/b", PathStyle::posix, false},
      {"/x", "/", PathStyle::posix, true},
      {"/x", "", PathStyle::posix, false},
      {"C:\\a\\b", "C:\\a", PathStyle::windows, true},
      {"C:\\a b", "C:\\a", PathStyle::windows, false},
      {"C:\\a", "C:\\", PathStyle::windows, true},
      {"D:\\a", "C:\\", PathStyle::windows, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(isAtOrBelow(row.path, row.folder, row.style), row.expected) << row.path << " in " << row.folder;
}

TEST(FolderChangeSet, EverythingWinsAndCoversWhatIsBelowIt) {
  FolderChangeSet set(PathStyle::windows);
  set.add("C:\\a\\b", What::entries);
  set.add("C:\\a", What::entries);
  set.add("C:\\a", What::everything);
  // A weaker report arriving later must not downgrade the folder.
  set.add("C:\\a", What::entries);
  // A space sorts before a backslash, so in plain byte order this path falls between "C:\a" and
  // "C:\a\b". Looking for covered folders only until the first one outside would miss the latter.
  set.add("C:\\a b", What::entries);  // a sibling sharing the name's start
  set.add("C:\\ab\\c", What::entries);
  set.add("D:\\x", What::entries);
  EXPECT_EQ(show(set.take()), show({{"C:\\a", What::everything},
                                    {"C:\\a b", What::entries},
                                    {"C:\\ab\\c", What::entries},
                                    {"D:\\x", What::entries}}));
  // Taking the changes also empties the set.
  EXPECT_TRUE(set.empty());

  // The root covers both what was added before it and what comes after, even another folder
  // reported as everything.
  FolderChangeSet root(PathStyle::posix);
  root.add("/home/me", What::entries);
  root.add("/", What::everything);
  root.add("/tmp", What::everything);
  EXPECT_EQ(show(root.take()), show({{"/", What::everything}}));
}

}  // namespace
