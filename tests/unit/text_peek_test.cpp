/*
 * Checks which extensions count as text and how the start of a file becomes a preview.
 * textFromHead is tested on bytes in memory, where the limit, the byte-order mark, zero bytes and
 * invalid UTF-8 meet; peekTextFile is then tested on real files for the reading and for what
 * cannot be opened.
 */
#include "files/text_peek.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(IsTextExtension, KnowsTheTextExtensions) {
  for (const char* extension :
       {".txt", ".md",  ".csv",  ".log", ".json", ".xml", ".html", ".htm",  ".css", ".js",  ".ts",
        ".py",  ".php", ".go",   ".c",   ".cpp",  ".h",   ".cs",   ".java", ".ini", ".cfg", ".conf",
        ".sql", ".yml", ".yaml", ".bat", ".cmd",  ".ps1", ".sh",   ".srt",  ".vtt", ".rtf", ".tsv"}) {
    EXPECT_TRUE(isTextExtension(extension)) << extension;
  }
  // The extension must come with its dot and in lower case: ".TXT" and "txt" are both refused.
  for (const char* extension : {"", ".", ".TXT", "txt", ".docx", ".png", ".zip", ".hpp", ".text"}) {
    EXPECT_FALSE(isTextExtension(extension)) << extension;
  }
}

using Kind = TextPeek::Kind;

TEST(TextFromHead, CutsAndCleansTheFirstBytes) {
  const std::string full(kPeekBytes, 'a');
  // truncated tells only that the head is longer than kPeekBytes. Text cut at an invalid byte, as
  // "caf" is, still has it false. A zero byte makes the whole head no text, but only among the
  // kept bytes; one just past them merely counts as more to come.
  const struct Row {
    const char* name;
    std::string head;
    Kind kind;
    std::string text;
    bool truncated;
  } rows[] = {
      {"short file", "0123456789", Kind::text, "0123456789", false},
      {"one byte under the limit", std::string(kPeekBytes - 1, 'a'), Kind::text,
       std::string(kPeekBytes - 1, 'a'), false},
      {"exactly the limit", full, Kind::text, full, false},
      {"one byte over the limit", full + "b", Kind::text, full, true},
      {"empty file", "", Kind::text, "", false},
      {"byte-order mark dropped", "\xEF\xBB\xBFhi", Kind::text, "hi", false},
      {"byte-order mark alone", "\xEF\xBB\xBF", Kind::text, "", false},
      {"byte-order mark later stays", "hi\xEF\xBB\xBF", Kind::text, "hi\xEF\xBB\xBF", false},
      {"zero byte", std::string("ab\0cd", 5), Kind::none, "", false},
      {"zero byte as the last kept byte", std::string(kPeekBytes - 1, 'a') + '\0', Kind::none, "", false},
      {"zero byte past the kept bytes", full + '\0', Kind::text, full, true},
      {"single-byte code page", "caf\xE9 au lait", Kind::text, "caf", false},
      {"two-byte character cut at the limit", std::string(kPeekBytes - 1, 'a') + "\xC3\xA9", Kind::text,
       std::string(kPeekBytes - 1, 'a'), true},
      {"whole multi-byte characters kept", "Grüße €", Kind::text, "Grüße €", false},
      {"encoded surrogate is invalid", "ab\xED\xA0\x80", Kind::text, "ab", false},
      {"overlong form is invalid", "ab\xC0\xAF", Kind::text, "ab", false},
  };
  for (const Row& row : rows) {
    const TextPeek got = textFromHead(row.head);
    EXPECT_EQ(got.kind, row.kind) << row.name;
    EXPECT_EQ(got.text, row.text) << row.name;
    EXPECT_EQ(got.truncated, row.truncated) << row.name;
  }
}

class PeekTextFile : public ScratchDirTest {
 protected:
};

TEST_F(PeekTextFile, ReadsOneByteMoreThanItKeeps) {
  for (size_t size : {kPeekBytes - 1, kPeekBytes, kPeekBytes + 1, 3 * kPeekBytes}) {
    const fs::path path = dir_ / "notes.txt";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the peek. Opening it again empties the file from the round before.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    const TextPeek got = peekTextFile(path.string());
    EXPECT_EQ(got.kind, Kind::text) << size;
    // The extra byte read shows that the file goes on; it is never part of the text.
    EXPECT_EQ(got.text.size(), std::min(size, kPeekBytes)) << size;
    EXPECT_EQ(got.truncated, size > kPeekBytes) << size;
  }
}

TEST_F(PeekTextFile, CannotOpenWhatIsNoFile) {
  // A folder whose name ends like a text file must fail as a missing file does.
  fs::create_directories(dir_ / "folder.txt");
  EXPECT_EQ(peekTextFile((dir_ / "missing.txt").string()).kind, Kind::cannotOpen);
  EXPECT_EQ(peekTextFile((dir_ / "folder.txt").string()).kind, Kind::cannotOpen);
}

}  // namespace
