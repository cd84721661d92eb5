#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

struct PathRow {
  const char* in;
  const char* out;
};

TEST(CleanPath, WindowsRules) {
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
  EXPECT_EQ(joinPath({"", "Programs", "Tarnwick Seekwell"}, PathStyle::windows), "Programs\\Tarnwick Seekwell");
  EXPECT_EQ(joinPath({"C:\\", "", "x/y"}, PathStyle::windows), "C:\\x\\y");
  EXPECT_EQ(joinPath({"/home/me/", "/.config"}, PathStyle::posix), "/home/me/.config");
  EXPECT_EQ(joinPath({"", ""}, PathStyle::posix), "");
}

TEST(ParentAndBase, SplitTheLastElement) {
  EXPECT_EQ(parentPath("C:\\a\\b\\Seekwell.exe", PathStyle::windows), "C:\\a\\b");
  EXPECT_EQ(parentPath("C:\\Seekwell.exe", PathStyle::windows), "C:\\");
  EXPECT_EQ(parentPath("/usr/bin/seekwell", PathStyle::posix), "/usr/bin");
  EXPECT_EQ(parentPath("seekwell", PathStyle::posix), ".");
  EXPECT_EQ(baseName("C:\\a\\b.exe", PathStyle::windows), "b.exe");
  EXPECT_EQ(baseName("C:\\", PathStyle::windows), "");
  EXPECT_EQ(baseName("/a/b/", PathStyle::posix), "b");
}

}  // namespace
