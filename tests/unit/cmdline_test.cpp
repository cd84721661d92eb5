/*
 * Checks the quoting of single arguments and of whole Windows command lines. Single arguments are
 * compared with fixed results, and a whole line is split again by a small parser written to the
 * Windows rules, which must return the program and arguments that went in. The parser does not use
 * the code under test, so a quoting mistake cannot cancel itself out.
 */
#include "platform/cmdline.h"

#include <gtest/gtest.h>

namespace {

// How CommandLineToArgvW and the C runtime split a command line: 2n
// backslashes before a quote give n and the quote toggles quoting, 2n+1
// give n and a literal quote; other backslashes are literal.
std::vector<std::string> splitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        // Three backslashes and a quote give one backslash and a literal quote; two and a quote
        // give one backslash, and the quote goes on to the branches below.
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          // A doubled quote inside quotes stands for one quote and leaves quoting on, so both
          // characters are consumed.
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    // A bare pair of quotes arrives here with arg still empty, which is how an empty argument
    // survives the round trip.
    out.push_back(arg);
  }
  return out;
}

// Backslashes are doubled only in front of a quote. A trailing one is therefore doubled when the
// argument gets wrapped, as the closing quote follows it, and stays single in no\\space\\.
TEST(QuoteWindowsArg, KnownForms) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"--no-first-run", "--no-first-run"},
      {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
      {"tab\there", "\"tab\there\""},
      {"a\"b", "a\\\"b"},
      {"a\\\"b", "a\\\\\\\"b"},
      {"end with space\\", "\"end with space\\\\\""},
      {"no\\space\\", "no\\space\\"},
      {"", "\"\""},
  };
  for (const auto& row : rows) EXPECT_EQ(quoteWindowsArg(row.in), row.out) << row.in;
}

TEST(WindowsCommandLine, ReadsBackTheSameArguments) {
  const std::vector<std::string> args = {
      "--app=http://127.0.0.1:5000/?t=abc",
      "--user-data-dir=C:\\Users\\Jo Smith\\AppData\\Roaming\\TarnwickSeekwell\\window",
      "quote\"inside", "trailing\\", "spaced trailing\\\\", "", "\\\\server\\share\\",
      "mixed \\\"x\\\" y",
  };
  const std::string exe = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";
  std::vector<std::string> expected = {exe};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(splitWindowsCommandLine(windowsCommandLine(exe, args)), expected);
}

}  // namespace
