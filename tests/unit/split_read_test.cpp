#include "search/split_read.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "search/work_stack.h"
#include "tests/unit/scratch_dir.h"

namespace {

constexpr std::int64_t kRead = 256 * 1024;

// Pieces of text that make the seams between reads hard: characters of
// two to four bytes that a read may cut, bytes that begin no character,
// a lead without its continuation, a byte-order mark, line feeds and near
// misses of the needles; rare among letters and spaces, so that lines run
// long and a needle is mostly where it was planted.
constexpr std::array<std::string_view, 3> kCommon = {"b", "Z", " "};
constexpr std::array<std::string_view, 13> kRare = {
    "\n", "\r\n", "é", "東", "🚀", "\xff", "\x80", "\xe2\x82", "\xef\xbb\xbf", "UUX", "quu", "É", "京"};
constexpr std::array<std::string_view, 5> kNeedles = {"quux", "éa", "東京", "a\nz", "\xef\xbf\xbd" "b"};
constexpr std::array<std::string_view, 3> kPlanted = {"QuUx", "éA", "A\nZ"};

// Text of `reads` reads and a few bytes, with needles planted across and
// near seams.
std::string randomText(std::mt19937& random, std::int64_t reads) {
  const auto size = static_cast<std::size_t>(reads * kRead + random() % 1000);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size)
    text += random() % 1000 < 985 ? kCommon[random() % kCommon.size()] : kRare[random() % kRare.size()];
  text.resize(size);
  if (random() % 3 == 0) text.replace(0, 3, "\xef\xbb\xbf");
  for (int planted = random() % 4; planted > 0; --planted) {
    const std::string_view word = kPlanted[random() % kPlanted.size()];
    const std::int64_t seam = 1 + static_cast<std::int64_t>(random() % static_cast<unsigned>(reads - 1));
    const auto at = static_cast<std::size_t>(seam * kRead) - word.size() + random() % (2 * word.size());
    if (at + word.size() <= text.size()) text.replace(at, word.size(), word);
  }
  return text;
}

std::string repeated(std::string_view piece, std::int64_t bytes) {
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < bytes) text += piece;
  return text;
}

class SplitReadTest : public ScratchDirTest {
 protected:
  std::string write(const std::string& bytes) {
    const std::filesystem::path p = dir_ / "file.bin";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    return p.string();
  }

  // The answer of the pieces, searched by `threads` threads at once.
  static std::optional<std::string> splitAnswer(const std::string& path, std::int64_t size, std::string_view needle,
                                                std::size_t pieces, const Cancellation& stop) {
    SplitRead read(path, size, std::string(needle), true, pieces, stop);
    std::atomic<std::size_t> next{0};
    std::atomic<int> lasts{0};
    onThreads(4, [&] {
      ContentScratch scratch;
      for (std::size_t i; (i = next.fetch_add(1)) < read.pieces();)
        if (read.search(i, scratch)) lasts.fetch_add(1);
    });
    EXPECT_EQ(lasts.load(), 1);
    return read.answer();
  }
};

TEST_F(SplitReadTest, AnswersAsTheWholeReadOfRandomTextsAtTheSeams) {
  std::mt19937 random(20270103);
  const Cancellation running;
  ContentScratch scratch;
  for (int round = 0; round < 24; ++round) {
    const std::int64_t reads = 2 + round % 7;
    const std::string text = randomText(random, reads);
    const std::string path = write(text);
    // Once in a while less than the file holds, as a file that grew since
    // it was listed.
    const auto size = static_cast<std::int64_t>(text.size()) - (round % 5 == 0 ? 100 : 0);
    for (std::string_view needle : kNeedles) {
      std::string wholeLine;
      const bool whole = fileContains(path, needle, size, running, scratch, false, &wholeLine);
      for (const std::size_t pieces : {std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
        const std::optional<std::string> split = splitAnswer(path, size, needle, pieces, running);
        const std::string row = "round " + std::to_string(round) + ", needle \"" + std::string(needle) + "\", " +
                                std::to_string(pieces) + " pieces";
        ASSERT_EQ(split.has_value(), whole) << row;
        if (whole) {
          ASSERT_EQ(*split, wholeLine) << row;
        }
      }
    }
  }
}

TEST_F(SplitReadTest, TheFirstMatchsLineIsTheWholeReadsWhereAPieceBegins) {
  // Lines that run across reads, whose first match lies near where a piece
  // begins: its line is cut where the whole read held it, whichever piece
  // finishes first.
  struct Row {
    const char* name;
    std::string text;
  };
  // A match past the first bytes of a read, which the seam before it
  // does not reach: the read alone finds it, its line cut at the read's
  // ends.
  const std::string cutAtSeams = repeated("東", 4 * kRead);
  const auto planted = [&](std::int64_t offset) {
    // Six bytes, so that the characters behind stay where they were.
    return std::string(cutAtSeams).insert(static_cast<std::size_t>(offset - offset % 3), "quux  ");
  };
  const std::vector<Row> rows = {
      {"one line, a match across the first seam and one in the last read",
       std::string(static_cast<std::size_t>(kRead) - 2, 'x') + "quux" + std::string(3 * kRead, 'x') + "QUUX"},
      {"characters cut at every seam, a match just after one", planted(2 * kRead + 60)},
      {"characters cut at every seam, a match just before one", planted(3 * kRead - 60)},
  };
  const Cancellation running;
  ContentScratch scratch;
  for (const Row& row : rows) {
    const std::string path = write(row.text);
    const auto size = static_cast<std::int64_t>(row.text.size());
    std::string wholeLine;
    ASSERT_TRUE(fileContains(path, "quux", size, running, scratch, false, &wholeLine)) << row.name;
    for (const std::size_t pieces : {std::size_t{2}, std::size_t{4}}) {
      const std::optional<std::string> split = splitAnswer(path, size, "quux", pieces, running);
      ASSERT_TRUE(split) << row.name << ", " << pieces << " pieces";
      EXPECT_EQ(*split, wholeLine) << row.name << ", " << pieces << " pieces";
    }
  }
}

TEST_F(SplitReadTest, StoppedPiecesGiveNoAnswer) {
  std::string text(static_cast<std::size_t>(3 * kRead), 'x');
  text.replace(text.size() - 10, 4, "quux");
  const std::string path = write(text);
  Cancellation stop;
  stop.cancel();
  EXPECT_FALSE(splitAnswer(path, static_cast<std::int64_t>(text.size()), "quux", 3, stop));
}

TEST(SplitReadPlan, SplitsOnlyLargeFilesForNeedlesItAnswersExactly) {
  const Cancellation running;
  const std::int64_t large = 64 * 1024 * 1024;
  struct Row {
    std::int64_t size;
    bool ignoreAccents;
    bool splits;
  };
  for (const Row& row : {Row{large, false, true}, Row{large, true, false}, Row{SplitRead::kLeastSize - 1, false, false},
                         Row{kMaxContentSearchSize + 1, false, false}}) {
    const auto plan = SplitRead::plan("/nowhere", row.size, "quux", row.ignoreAccents, true, 8, running);
    EXPECT_EQ(plan != nullptr, row.splits) << "size " << row.size << ", accents ignored " << row.ignoreAccents;
    if (plan) {
      EXPECT_EQ(plan->pieces(), 8u);
    }
  }
}

}  // namespace
