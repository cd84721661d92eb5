/*
 * Checks how a path becomes Explorer's /select parameter or a file URI, and which texts are
 * refused because they would change the command line they are put into. Refusal is an empty
 * optional from explorerSelectParams and false from fitsWindowsCommandLine.
 */
#include "desktop/open_item.h"

#include <gtest/gtest.h>

namespace {

// The quotes keep spaces and commas inside the path, which is otherwise passed through byte for
// byte.
TEST(ExplorerSelectParams, WrapsAPathThatKeepsTheCommandLineMeaning) {
  const struct Row {
    const char* name;
    const char* path;
  } rows[] = {
      {"file", "C:\\Users\\me\\report.pdf"},
      {"comma and spaces", "C:\\a b\\x,y.txt"},
      {"percent and caret", "C:\\100% ^done.txt"},
      {"non-ASCII", "C:\\\xC3\xA9t\xC3\xA9\\\xE2\x82\xAC.txt"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(explorerSelectParams(row.path), "/select,\"" + std::string(row.path) + "\"") << row.name;
  }
}

TEST(ExplorerSelectParams, RefusesAPathThatWouldChangeTheCommandLine) {
  const struct Row {
    const char* name;
    // A std::string with an explicit length of 10 carries the NUL row whole; a C string would end
    // at "C:\\a". A trailing backslash is refused since it would escape the closing quote.
    std::string path;
  } rows[] = {
      {"double quote", "C:\\a\" /root,\"C:\\Windows"},
      {"line feed", "C:\\a\nb.txt"},
      {"tab", "C:\\a\tb.txt"},
      {"NUL", std::string("C:\\a\0b.txt", 10)},
      {"delete character", "C:\\a\x7F.txt"},
      {"trailing backslash", "C:\\Users\\"},
      {"empty", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(explorerSelectParams(row.path), std::nullopt);
  }
  EXPECT_FALSE(fitsWindowsCommandLine("https://x.example/\" --flag"));
  EXPECT_TRUE(fitsWindowsCommandLine("https://x.example/a b?c=1&d=%22"));
}

// Encoding works on UTF-8 bytes, so one é becomes %C3%A9, while slashes stay as separators.
TEST(FileUri, EncodesEveryByteThatCouldSplitOrEndTheAddress) {
  const struct Row {
    const char* path;
    const char* uri;
  } rows[] = {
      {"/home/me/report.pdf", "file:///home/me/report.pdf"},
      {"/tmp/a,b c.txt", "file:///tmp/a%2Cb%20c.txt"},
      {"/tmp/100%.txt", "file:///tmp/100%25.txt"},
      {"/tmp/q\"'#?.txt", "file:///tmp/q%22%27%23%3F.txt"},
      {"/tmp/\xC3\xA9t\xC3\xA9~_-.txt", "file:///tmp/%C3%A9t%C3%A9~_-.txt"},
      {"/tmp/line\nbreak", "file:///tmp/line%0Abreak"},
  };
  for (const Row& row : rows) EXPECT_EQ(fileUri(row.path), row.uri) << row.path;
}

}  // namespace
