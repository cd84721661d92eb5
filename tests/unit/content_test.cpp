#include "search/content.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The padding below is counted from this number so that text lands on the edge between two reads.
// It has to follow the read size of the search: with another value the rows could still pass, but
// would no longer straddle an edge.
constexpr size_t kRead = 262144;

class FileContains : public ScratchDirTest {
 protected:
  // Stays uncancelled in each test; the cancellation test brings its own signal.
  const Cancellation running_;
  // Shared by the calls within one test, so later rows also show that leftovers from an earlier
  // search do no harm.
  ContentScratch scratch_;

  // Replaces a file of the same name. The temporary stream is closed at the end of its statement,
  // so the bytes are written out before the path is returned.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  // A file of `size` bytes that are all zero except `tail` at its end;
  // sparse where the file system allows, so it costs no disk space.
  std::string sparseWithTail(const std::string& name, std::uintmax_t size, const std::string& tail) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).close();
    // Leaves room for the tail, so the file ends at exactly size bytes. The tail must not be
    // longer than size, as the unsigned subtraction would wrap round.
    fs::resize_file(p, size - tail.size());
    std::ofstream(p, std::ios::binary | std::ios::app) << tail;
    return p.string();
  }

};

TEST_F(FileContains, MatchesLowerCasedBytes) {
  const struct Row {
    const char* name;
    std::string contents;
    const char* needle;  // already lower-cased, as the matcher hands it over
    bool found;
  } rows[] = {
      {"upper-case text, lower-case needle", "HELLO WORLD", "hello", true},
      {"text absent", "say goodbye", "hello", false},
      {"split across the first read boundary", std::string(kRead - 3, 'x') + "hello", "hello", true},
      {"split across the second read boundary", std::string(2 * kRead - 2, 'x') + "HELLO", "hello", true},
      {"one-byte needle just after a boundary", std::string(kRead, 'x') + "Q", "q", true},
      {"non-ASCII capital letter", "Das ist Ärger", "ärger", true},
      {"no full case folding", "Straße", "strasse", false},
      {"mapping that shortens the text", "\u212AELVIN", "kelvin", true},  // Kelvin sign
      {"dotted capital I lowers to ASCII", "\xFF\u0130STANBUL", "istanbul", true},
      {"Kelvin sign cut by a read boundary", std::string(kRead - 2, 'x') + "\u212Aelvin", "kelvin", true},
      {"binary bytes around ASCII text", "\x80\xC4\xFFNeedle\xE2\x84", "needle", true},
      {"binary byte inside the text", "nee\xC4\xB1" "dle", "needle", false},
      {"invalid byte reads as U+FFFD", "a\xFF!", "a\uFFFD!", true},
      {"letter cut by a read boundary", std::string(kRead - 1, 'x') + "Ärger", "ärger", true},
      {"letter just before a read boundary", std::string(kRead - 2, 'x') + "Ärger", "ärger", true},
      {"UTF-16 text", std::string("\xFF\xFEh\0e\0l\0l\0o\0", 12), "hello", false},
      {"empty file", "", "hello", false},
      {"needle longer than the file", "hell", "hello", false},
      {"empty needle", "anything", "", false},
  };
  for (const Row& row : rows) {
    const std::string path = write("f.bin", row.contents);
    const auto size = static_cast<std::int64_t>(row.contents.size());
    EXPECT_EQ(fileContains(path, row.needle, size, running_, scratch_), row.found) << row.name;
    std::string line;
    EXPECT_EQ(fileContains(path, row.needle, size, running_, scratch_, false, &line), row.found) << row.name << ", by line";
  }
}

TEST_F(FileContains, CharacterCutByAReadBoundaryIsFound) {
  // Capital letters of two, three and four bytes, and their lower case.
  const struct Row {
    std::string capital;
    std::string lower;
  } rows[] = {
      {"\u00C4", "\u00E4"},          // A with diaeresis
      {"\uFF3A", "\uFF5A"},          // fullwidth Z
      {"\U00010400", "\U00010428"},  // Deseret long I
  };
  for (const Row& row : rows) {
    // Tries each cut inside the character and none at its ends: one for the two-byte letter, two
    // for the three-byte one and three for the four-byte one.
    for (size_t before = 1; before < row.capital.size(); ++before) {
      const std::string path = write("cut.txt", std::string(kRead - before, 'x') + row.capital + "Tail");
      EXPECT_TRUE(
          fileContains(path, row.lower + "tail", static_cast<std::int64_t>(fs::file_size(path)), running_, scratch_))
          << row.lower << " cut after byte " << before;
    }
  }
  // Bytes that only look like the start of a character at the boundary
  // still read as U+FFFD, as they would without the boundary.
  const std::string path = write("bad.txt", std::string(kRead - 1, 'x') + "\xC3" + "xyz");
  // 0xC3 announces a two-byte character and is the last byte of the first read, but the x that
  // follows cannot complete it.
  EXPECT_TRUE(fileContains(path, "\uFFFDxyz", static_cast<std::int64_t>(fs::file_size(path)), running_, scratch_));
}

// A read boundary at every byte of the match, for needles whose text
// lowers to fewer, as many or more bytes.
TEST_F(FileContains, MatchSplitAnywhereByAReadBoundaryIsFound) {
  const struct Row {
    std::string text;
    std::string needle;
  } rows[] = {
      {"HELLO", "hello"},
      {"\u212A"
       "ELVIN",
       "kelvin"},
      {"\u0130STANBUL", "istanbul"},
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"\u2126MEGA", "\u03C9mega"},
      {"X\u023A"
       "B",
       "x\u2C65"
       "b"},
      {"\u65E5\u672C\u8A9E", "\u65E5\u672C\u8A9E"},
  };
  for (const Row& row : rows) {
    for (size_t before = 0; before <= row.text.size(); ++before) {
      const std::string contents = std::string(kRead - before, 'x') + row.text + "\xC3\xA9";
      const std::string path = write("split.txt", contents);
      const auto size = static_cast<std::int64_t>(contents.size());
      EXPECT_TRUE(fileContains(path, row.needle, size, running_, scratch_))
          << row.needle << ", " << before << " bytes before";
      std::string line;
      EXPECT_TRUE(fileContains(path, row.needle, size, running_, scratch_, false, &line))
          << row.needle << ", " << before << " bytes before, by line";
      EXPECT_FALSE(fileContains(path, row.needle + "z", size, running_, scratch_)) << row.needle << "z, " << before;
    }
  }
}

// Ignoring accents a match is found wherever a read boundary cuts it, even
// after more combining marks than the needle has bytes, which fold to
// nothing; with accents kept (no flag) only a plain match is found.
TEST_F(FileContains, AccentsIgnoredAcrossAReadBoundary) {
  std::string manyMarks;
  for (int i = 0; i < 40; ++i) manyMarks += "\u0301";
  const struct Row {
    const char* name;
    std::string text;
    std::string needle;  // folded
    bool exact;          // found with accents kept
  } rows[] = {
      {"precomposed", "R\u00C9UNION", "reunion", false},
      {"decomposed", "Re\u0301union", "reunion", false},
      {"many marks", "re" + manyMarks + "union", "reunion", false},
      {"Vietnamese", "TI\u1EBENG VI\u1EC6T", "tieng viet", false},
      {"a mark before the needle's letters", "\u0301joga", "joga", true},
  };
  for (const Row& row : rows) {
    for (size_t before = 0; before <= row.text.size(); ++before) {
      const std::string contents = std::string(kRead - before, 'x') + row.text + "\xC3\xA9";
      const std::string path = write("accents.txt", contents);
      const auto size = static_cast<std::int64_t>(contents.size());
      EXPECT_TRUE(fileContains(path, row.needle, size, running_, scratch_, true))
          << row.name << ", " << before << " bytes before";
      EXPECT_FALSE(fileContains(path, row.needle + "z", size, running_, scratch_, true))
          << row.name << " z, " << before;
      EXPECT_EQ(fileContains(path, row.needle, size, running_, scratch_), row.exact)
          << row.name << ", with accents, " << before;
    }
  }
}

// A first read of ASCII alone ends a match that the second, which holds
// marks, completes; bytes that are not UTF-8 read as U+FFFD, which stays.
TEST_F(FileContains, AccentsIgnoredFromAPlainReadIntoAnAccentedOne) {
  std::string marks = std::string(kRead - 3, 'x') + "reu";
  for (int i = 0; i < 30; ++i) marks += "\u0308";
  marks += "nion";
  const std::string invalid = std::string(kRead - 3, 'x') + "reu" + std::string(30, '\xCC') + "nion";
  const std::pair<const std::string&, bool> rows[] = {{marks, true}, {invalid, false}};
  for (const auto& [contents, found] : rows) {
    const std::string path = write("seam.txt", contents);
    const auto size = static_cast<std::int64_t>(contents.size());
    EXPECT_EQ(fileContains(path, "reunion", size, running_, scratch_, true), found)
        << (found ? "marks" : "invalid");
  }
}

TEST_F(FileContains, GivesTheLineOfTheFirstMatch) {
  const std::string ellipsis = "\u2026";
  const struct Row {
    const char* name;
    std::string contents;
    const char* needle;
    std::string line;
  } rows[] = {
      {"first line, at the start of the read", "Needle first\nneedle again\n", "needle", "Needle first"},
      {"last line, at the end of the file", "one\ntwo\nthe NEEDLE", "needle", "the NEEDLE"},
      {"CR LF line ends", "one\r\nhas needle\r\nthree\r\n", "needle", "has needle"},
      {"a lone CR stays", "has needle\r", "needle", "has needle\r"},
      {"byte-order mark left out", "\xEF\xBB\xBFneedle\n", "needle", "needle"},
      {"invalid bytes as U+FFFD", "x\nbad \xFF needle \xC3\n", "needle", "bad \uFFFD needle \uFFFD"},
      {"letters beyond ASCII", "a\nDer \u00C4RGER war gro\u00DF\n", "\u00E4rger", "Der \u00C4RGER war gro\u00DF"},
      {"a needle across lines is in none", "one\ntwo needle", "e\ntwo", ""},
      {"long line cut around the match", std::string(1000, 'x') + "needle" + std::string(1000, 'y') + "\nz", "needle",
       ellipsis + std::string(100, 'x') + "needle" + std::string(194, 'y') + ellipsis},
      {"first match far into many short lines", [] {
         std::string text;
         for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
         return text + "a needle\nneedle\n";
       }(), "needle", "a needle"},
      {"line going on past the read: cut at the read", "a\nneedle " + std::string(kRead, 'y'), "needle",
       "needle " + std::string(293, 'y') + ellipsis},
  };
  for (const Row& row : rows) {
    const std::string path = write("line.txt", row.contents);
    std::string line = "unset";
    EXPECT_TRUE(fileContains(path, row.needle, static_cast<std::int64_t>(row.contents.size()), running_, scratch_, false,
                             &line))
        << row.name;
    EXPECT_EQ(line, row.line) << row.name;
  }
  // With accents ignored the line is the one the list of matches gives; a
  // needle beyond ASCII is then found in text folded whole, whose lines
  // are searched again to find the first.
  std::string manyLines;
  for (int i = 0; i < 20000; ++i) manyLines += "Zeile " + std::to_string(i) + " \u00E9t\u00E9\n";
  const struct {
    const char* name;
    std::string contents;
    const char* needle;
    const char* line;
  } folded[] = {
      {"ASCII needle", "x\nLa R\u00E9union, enfin\n", "reunion", "La R\u00E9union, enfin"},
      {"needle beyond ASCII, far in", manyLines + "a \u6771\u4EAC b\n\u6771\u4EAC\n", "\u6771\u4EAC",
       "a \u6771\u4EAC b"},
  };
  for (const auto& row : folded) {
    const std::string path = write("accents.txt", row.contents);
    std::string line;
    EXPECT_TRUE(fileContains(path, row.needle, static_cast<std::int64_t>(row.contents.size()), running_, scratch_,
                             true, &line))
        << row.name;
    EXPECT_EQ(line, row.line) << row.name;
  }
}

// A line begun in the read before is cut within it: for a match across
// the two reads (or just after them) the end of the first read that is
// still held begins the line, which ends in the next read.
TEST_F(FileContains, GivesTheLineOfAMatchNearTheStartOfARead) {
  for (const int shift : {-5, -3, -1, 0, 10}) {
    const std::string contents = "start\n" + std::string(kRead - 6 + shift, 'x') + "NEEDLE tail\nnext needle\n";
    const std::string path = write("seam.txt", contents);
    std::string line;
    EXPECT_TRUE(fileContains(path, "needle", static_cast<std::int64_t>(contents.size()), running_, scratch_, false, &line));
    EXPECT_TRUE(line.ends_with("xNEEDLE tail")) << "match at " << shift << " from the read: " << line;
    EXPECT_EQ(line.find_first_not_of('x'), line.size() - 11) << "match at " << shift << " from the read: " << line;
  }
}

TEST_F(FileContains, ReadsNoFurtherThanTheListedSize) {
  const std::string path = write("grown.txt", std::string(kRead + 10, 'x') + "needle");
  const auto listed = static_cast<std::int64_t>(fs::file_size(path));
  EXPECT_TRUE(fileContains(path, "needle", listed, running_, scratch_));
  // The file has kRead + 16 bytes; one less leaves only "needl" within the listed size.
  EXPECT_FALSE(fileContains(path, "needle", listed - 1, running_, scratch_)) << "the file grew after it was listed";
  EXPECT_FALSE(fileContains(path, "needle", 10, running_, scratch_)) << "within the first read";
}

TEST_F(FileContains, FileGrowingFasterThanItIsReadEndsAtItsListedSize) {
  const std::string path = write("growing.bin", std::string(kRead, 'x'));
  constexpr std::uintmax_t kStep = std::uintmax_t{1} << 30;
  fs::resize_file(path, kRead + kStep);  // already past its listed size
  std::atomic<bool> searched{false};
  std::atomic<bool> writerGaveUp{false};
  // Holes make the growth cost nothing, so the file keeps ahead of any
  // reader; after a while the writer gives up and cuts the file back, which
  // ends even a reader that would follow it to its end.
  std::thread writer([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The file already stands at kRead + kStep, so the first round makes it one step longer.
    for (std::uintmax_t size = kRead + 2 * kStep; !searched; size += kStep) {
      if (std::chrono::steady_clock::now() > giveUp) {
        writerGaveUp = true;
        break;
      }
      fs::resize_file(path, size);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::resize_file(path, kRead);
  });
  EXPECT_FALSE(fileContains(path, "needle", kRead, running_, scratch_));
  // Has to come before the join, or the writer would go on until its five seconds are up and the
  // last check would fail.
  searched = true;
  writer.join();
  EXPECT_FALSE(writerGaveUp) << "the search followed the file while it grew";
}

TEST_F(FileContains, StopsReadingOnceCancelled) {
  // The needle is really there, at the end of the last block, so a false result comes from the
  // cancellation.
  const std::string path = sparseWithTail("long.bin", 4 * kRead, "needle");
  const Cancellation stopped;
  stopped.cancel();
  EXPECT_FALSE(fileContains(path, "needle", static_cast<std::int64_t>(fs::file_size(path)), stopped, scratch_));
}

// The file holds five bytes in both calls, so only the size passed in can change the result. A
// file shorter than its listed size is still searched.
TEST_F(FileContains, SizeCutOffGoesByTheListedSize) {
  const std::string path = write("small.txt", "hello");
  EXPECT_TRUE(fileContains(path, "hello", kMaxContentSearchSize, running_, scratch_));
  EXPECT_FALSE(fileContains(path, "hello", kMaxContentSearchSize + 1, running_, scratch_));
}

// The sizes are written out instead of taken from kMaxContentSearchSize, so a changed cut-off
// shows up here. 209715200 is 200 * 1024 * 1024, or 800 blocks of kRead bytes, with the needle at
// the end of the last one.
TEST_F(FileContains, FileOfExactlyTheCutOffIsSearchedToItsEnd) {
  const struct Row {
    const char* name;
    std::uintmax_t size;
    bool found;
  } rows[] = {
      {"at the cut-off", 209715200, true},
      {"one byte over", 209715201, false},
  };
  for (const Row& row : rows) {
    const std::string path = sparseWithTail("sparse.bin", row.size, "needle");
    EXPECT_EQ(fileContains(path, "needle", static_cast<std::int64_t>(fs::file_size(path)), running_, scratch_),
              row.found)
        << row.name;
  }
}

TEST_F(FileContains, WhatCannotBeOpenedDoesNotMatch) {
  EXPECT_FALSE(fileContains((dir_ / "missing.txt").string(), "hello", 5, running_, scratch_)) << "missing file";
  // The folder is named after the needle, so a match on the path instead of the contents would
  // show.
  fs::create_directory(dir_ / "hello");
  EXPECT_FALSE(fileContains((dir_ / "hello").string(), "hello", 0, running_, scratch_)) << "folder";
}

}  // namespace
