/*
 * Checks functions that clean, join, split and classify paths, lengthen Windows paths and turn
 * paths into file URLs, mostly by running tables of inputs against exact expected results. The
 * path style is an argument wherever both systems' rules apply, so Windows and POSIX behaviour are
 * tested on whichever platform runs the tests. No file is created or opened: the answers follow
 * from the text of the path. Table loops use EXPECT_EQ and print the input, so one bad row is
 * named and the rows after it still run.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plain pointers, not owned: a row built from a std::string is valid only while that string lives.
// A path with a zero byte inside cannot be told apart from a shorter one here, so tests that need
// such paths declare their own row type.
struct PathRow {
  const char* in;
  const char* out;
};

TEST(CleanPath, WindowsRules) {
  // ".." removes the element before it but cannot climb above a root, so "C:\..\a" gives "C:\a".
  // In a relative path it has to stay once nothing is left to remove: in "a\..\..\b" the first
  // ".." cancels "a" and the second remains, giving "..\b". A trailing separator goes, except in a
  // bare root.
  const PathRow rows[] = {
      {"C:\\Users\\me", "C:\\Users\\me"},
      {"C:/Users/me/", "C:\\Users\\me"},
      {"C:\\\\a\\\\\\b", "C:\\a\\b"},
      {"C:\\a\\.\\b\\.", "C:\\a\\b"},
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:\\..\\a", "C:\\a"},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:\\a\\..", "C:\\"},
      {"a\\..\\..\\b", "..\\b"},
      {"", "."},
      {"\\\\server\\share\\dir\\..\\x", "\\\\server\\share\\x"},
      {"Programs\\Tarnwick Seekwell", "Programs\\Tarnwick Seekwell"},
  };
  for (const auto& row : rows) EXPECT_EQ(cleanPath(row.in, PathStyle::windows), row.out) << row.in;
}

TEST(CleanPath, PosixRules) {
  const PathRow rows[] = {
      {"/home//me/", "/home/me"},     {"/a/./b/../c", "/a/c"}, {"/..", "/"},
      {"a/../../b", "../b"},          {"", "."},               {"/", "/"},
      {"a\\b", "a\\b"},  // a backslash is an ordinary character here
  };
  for (const auto& row : rows) EXPECT_EQ(cleanPath(row.in, PathStyle::posix), row.out) << row.in;
}

TEST(JoinPath, DropsEmptyElementsAndCleans) {
  EXPECT_EQ(joinPath({"C:\\Users\\me\\AppData\\Local", "Programs", "Tarnwick Seekwell"}, PathStyle::windows),
            "C:\\Users\\me\\AppData\\Local\\Programs\\Tarnwick Seekwell");
  // An empty first element must not leave a leading separator, which would turn a relative result
  // into a rooted one.
  EXPECT_EQ(joinPath({"", "Programs", "Tarnwick Seekwell"}, PathStyle::windows), "Programs\\Tarnwick Seekwell");
  EXPECT_EQ(joinPath({"C:\\", "", "x/y"}, PathStyle::windows), "C:\\x\\y");
  // A later element that starts with a slash does not restart the path at the root; the doubled
  // slash is just cleaned away.
  EXPECT_EQ(joinPath({"/home/me/", "/.config"}, PathStyle::posix), "/home/me/.config");
  // With no element left the result stays empty, unlike cleanPath, which turns "" into ".".
  EXPECT_EQ(joinPath({"", ""}, PathStyle::posix), "");
}

TEST(ParentAndBase, SplitTheLastElement) {
  EXPECT_EQ(parentPath("C:\\a\\b\\Seekwell.exe", PathStyle::windows), "C:\\a\\b");
  // The root keeps its separator, since "C:" alone means the current folder of that drive.
  EXPECT_EQ(parentPath("C:\\Seekwell.exe", PathStyle::windows), "C:\\");
  EXPECT_EQ(parentPath("/usr/bin/seekwell", PathStyle::posix), "/usr/bin");
  EXPECT_EQ(parentPath("seekwell", PathStyle::posix), ".");
  EXPECT_EQ(baseName("C:\\a\\b.exe", PathStyle::windows), "b.exe");
  // A root has no last element, so its base name is empty, while a trailing slash after a real
  // element is ignored, as the next check shows.
  EXPECT_EQ(baseName("C:\\", PathStyle::windows), "");
  EXPECT_EQ(baseName("/a/b/", PathStyle::posix), "b");
}

TEST(IsAbsolutePath, OnlyPathsThatNeedNoWorkingFolder) {
  using namespace std::string_literals;
  // "C:" and "C:a" depend on the drive's current folder and "\a" on the current drive, so none of
  // them is absolute; "\\server" lacks a share. A path with a zero byte is refused too, because a
  // system call would stop reading there and see a different path.
  const struct Row {
    // Holds the length with the text: from a bare pointer "C:\a\0.txt" would shrink to "C:\a" and
    // count as absolute.
    std::string path;
    PathStyle style;
    bool absolute;
  } rows[] = {
      {"C:\\a", PathStyle::windows, true},
      {"c:/a", PathStyle::windows, true},
      {"C:\\", PathStyle::windows, true},
      {"\\\\server\\share\\a", PathStyle::windows, true},
      {"\\\\?\\C:\\a", PathStyle::windows, true},
      {"C:", PathStyle::windows, false},
      {"C:a", PathStyle::windows, false},
      {"\\a", PathStyle::windows, false},
      {"\\\\server", PathStyle::windows, false},
      {"a\\b", PathStyle::windows, false},
      {".", PathStyle::windows, false},
      {"", PathStyle::windows, false},
      {"C:\\a\0.txt"s, PathStyle::windows, false},
      {"/etc/passwd", PathStyle::posix, true},
      {"/", PathStyle::posix, true},
      {"etc/passwd", PathStyle::posix, false},
      {".", PathStyle::posix, false},
      {"", PathStyle::posix, false},
      {"C:\\a", PathStyle::posix, false},
      {"/x/b\0/etc"s, PathStyle::posix, false},
      {"/etc/passwd\0.txt"s, PathStyle::posix, false},
  };
  for (const Row& row : rows) EXPECT_EQ(isAbsolutePath(row.path, row.style), row.absolute) << row.path;
}

TEST(IsEntryName, OnlyNamesThatStayInTheirFolder) {
  using namespace std::string_literals;
  // The same name can differ by style: a backslash is an ordinary character on POSIX but a
  // separator on Windows. Only "." and ".." are special among the dot names, so "..." and
  // ".hidden" pass.
  const struct Row {
    std::string name;
    PathStyle style;
    bool entry;
  } rows[] = {
      {"a.txt", PathStyle::posix, true},
      {"...", PathStyle::posix, true},
      {".hidden", PathStyle::posix, true},
      {"back\\slash", PathStyle::posix, true},
      {"a.txt", PathStyle::windows, true},
      {"", PathStyle::posix, false},
      {".", PathStyle::posix, false},
      {"..", PathStyle::posix, false},
      {"a/b", PathStyle::posix, false},
      {"/", PathStyle::posix, false},
      {"a\0b"s, PathStyle::posix, false},
      {"\0"s, PathStyle::windows, false},
      {"..", PathStyle::windows, false},
      {"a\\b", PathStyle::windows, false},
      {"a/b", PathStyle::windows, false},
  };
  for (const Row& row : rows) EXPECT_EQ(isEntryName(row.name, row.style), row.entry) << row.name;
}

TEST(ExtendedLengthPath, EveryAbsolutePathTakesTheUnlimitedForm) {
  // 3 + 300 + 1 + 200 + 6 = 510 characters, well past the classic Windows limit of 260.
  const std::string deep = "C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'e') + "\\f.txt";
  // Kept in a named string because the table stores its c_str(); a temporary would be gone before
  // the loop reads it.
  const std::string deepExtended = "\\\\?\\" + deep;
  // Windows does not normalise a path behind "\\?\", so dots and slashes must be resolved before
  // the prefix goes on. For the same reason a path that already has the prefix comes back
  // untouched, ".." included. A share swaps its two leading backslashes for "\\?\UNC\", and
  // relative paths, "C:a" among them, stay as they are.
  const PathRow rows[] = {
      {"C:\\a\\b.txt", "\\\\?\\C:\\a\\b.txt"},
      {"C:\\", "\\\\?\\C:\\"},
      {"c:/a/b", "\\\\?\\c:\\a\\b"},
      {"C:\\a\\.\\b\\..\\c\\", "\\\\?\\C:\\a\\c"},
      {"C:\\..\\a", "\\\\?\\C:\\a"},
      {"C:\\\\a\\\\b", "\\\\?\\C:\\a\\b"},
      {"C:\\a\\name. ", "\\\\?\\C:\\a\\name. "},
      {"\\\\server\\share\\a\\b", "\\\\?\\UNC\\server\\share\\a\\b"},
      {"//server/share/a/../b", "\\\\?\\UNC\\server\\share\\b"},
      {"\\\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
      {"\\\\?\\UNC\\server\\share\\a", "\\\\?\\UNC\\server\\share\\a"},
      {"\\\\.\\C:\\a", "\\\\.\\C:\\a"},
      {"//?/C:/a", "\\\\?\\C:\\a"},
      {deep.c_str(), deepExtended.c_str()},
      {"a\\b", "a\\b"},
      {"C:a", "C:a"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(extendedLengthPath(row.in), row.out) << row.in;
}

// A browser must open the very file: a space, a "#" or "%" in a folder's
// name, or a name in another script, would otherwise change the address.
TEST(FileUrl, EveryByteButTheSafeOnesIsEscaped) {
  // A drive path has no host, hence three slashes, while a share's server becomes the host after
  // two. Escapes work on UTF-8 bytes, so one "ö" becomes "%C3%B6".
  const PathRow windows[] = {
      {"C:\\Users\\me\\AppData\\Roaming\\launch-1.html", "file:///C:/Users/me/AppData/Roaming/launch-1.html"},
      {"C:\\Users\\Jo Smith\\a#b%c.html", "file:///C:/Users/Jo%20Smith/a%23b%25c.html"},
      {"C:\\Users\\J\xc3\xb6rg\\x.html", "file:///C:/Users/J%C3%B6rg/x.html"},
      {"\\\\server\\users$\\me\\x.html", "file://server/users%24/me/x.html"},
  };
  for (const auto& row : windows) EXPECT_EQ(fileUrl(row.in, PathStyle::windows), row.out) << row.in;
  // Here a backslash belongs to the name and is escaped as "%5C", where the Windows style turns it
  // into "/".
  const PathRow posix[] = {
      {"/home/me/.config/TarnwickSeekwell/launch/launch-1.html",
       "file:///home/me/.config/TarnwickSeekwell/launch/launch-1.html"},
      {"/home/a b/?#&;x~_-.html", "file:///home/a%20b/%3F%23%26%3Bx~_-.html"},
      {"/tmp/back\\slash", "file:///tmp/back%5Cslash"},
  };
  for (const auto& row : posix) EXPECT_EQ(fileUrl(row.in, PathStyle::posix), row.out) << row.in;
}

}  // namespace
