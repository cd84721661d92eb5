/*
 * Runs FindDuplicates and hashFile on real files in a scratch folder that is written once for the
 * whole suite. hit() turns a file name into the Result a walk would hand over; a test passes a
 * list of these with a Progress and its mutex, then checks the returned copies for order and group
 * number. The expected grouping needs equal size and equal contents, numbers groups from 1 and
 * keeps members in input order. Progress doubles as the witness of which files were opened,
 * because its fields change when a file is taken up.
 */
#include "search/duplicates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "core/hex.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBig(5000000, 'B');
const std::string kSmall(2000, 's');
// Files that agree at both ends and differ only in the middle, some larger
// than both ends together and some that just fit in them.
std::string withMiddle(size_t size, char middle) {
  // The differing byte sits just past the half: for 32768 bytes it is at index 16384, the first
  // byte of the second half, with 'm' on both sides.
  std::string text(size, 'm');
  text[size / 2] = middle;
  return text;
}

class Duplicates : public ::testing::Test {
 protected:
  // Runs once before the first test, so the tests share these files and must not change them.
  // Clearing the folder first drops what an aborted run may have left behind.
  static void SetUpTestSuite() {
    dir_ = scratchPath("duplicates");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::pair<const char*, std::string> files[] = {
        {"a", "same"},
        {"b", "same"},
        {"c", "same"},
        {"d", "diff"},
        {"e", "other size"},
        {"empty1", ""},
        {"empty2", ""},
        {"big1", kBig},
        {"big2", kBig},
        {"small1", kSmall},
        {"small2", kSmall},
        {"mid1", withMiddle(100000, 'x')},
        {"mid2", withMiddle(100000, 'x')},
        {"mid-decoy", withMiddle(100000, 'y')},
        {"edge1", withMiddle(32768, 'x')},
        {"edge2", withMiddle(32768, 'x')},
        {"edge-decoy", withMiddle(32768, 'y')},
    };
    // The temporary stream closes at the end of the statement, so the contents are on file before
    // a test reads them.
    for (const auto& [name, contents] : files) std::ofstream(dir_ / name, std::ios::binary) << contents;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // A hit as the walk reports it; the size is the file's own unless given.
  static Result hit(const std::string& name, std::optional<std::int64_t> size = std::nullopt,
                    bool isDir = false) {
    Result r;
    r.Name = name;
    r.Dir = dir_.string();
    std::error_code ec;
    // With the error code, a missing file does not throw but yields -1 after the cast. Tests that
    // name a missing file therefore pass the size it should claim.
    r.Size = size ? *size : static_cast<std::int64_t>(fs::file_size(dir_ / name, ec));
    // Times differ from the defaults and, partly, between names ("c" gives 1001, "small1" gives
    // 1006), so a field lost in copying shows up in the comparison.
    r.Modified = 1000 + static_cast<std::int64_t>(name.size());
    r.Created = -2000;
    r.IsDir = isDir;
    return r;
  }

  static fs::path dir_;
};

fs::path Duplicates::dir_;

TEST_F(Duplicates, GroupsBySizeAndDigest) {
  using Expected = std::vector<std::pair<std::string, std::int64_t>>;  // name, group
  // "a" to "d" are all 4 bytes long, so "d" reaches the comparison of contents and falls out
  // there, while "e" with 10 bytes has no partner in size. "missing" claims 4 bytes to become a
  // candidate that then cannot be read. In the row with two groups both have two members, so bytes
  // and not member counts decide which comes first.
  const struct Row {
    const char* name;
    std::vector<Result> hits;
    Expected out;
  } rows[] = {
      {"identical trio in input order, odd one out",
       {hit("c"), hit("d"), hit("a"), hit("e"), hit("b")},
       {{"c", 1}, {"a", 1}, {"b", 1}}},
      {"same size, different contents", {hit("a"), hit("d")}, {}},
      {"zero-byte files", {hit("empty1"), hit("empty2")}, {}},
      {"negative sizes", {hit("a", -5), hit("b", -5)}, {}},
      {"folders", {hit("a", 4, true), hit("b", 4, true)}, {}},
      {"larger group first",
       {hit("small1"), hit("small2"), hit("big1"), hit("big2")},
       {{"big1", 1}, {"big2", 1}, {"small1", 2}, {"small2", 2}}},
      {"unreadable twin drops the pair", {hit("a"), hit("missing", 4)}, {}},
      {"unreadable member leaves the rest grouped",
       {hit("a"), hit("missing", 4), hit("b")},
       {{"a", 1}, {"b", 1}}},
  };
  for (const Row& row : rows) {
    Progress progress;
    std::mutex mu;
    const std::vector<Result> out = FindDuplicates(Cancellation(), row.hits, progress, mu);
    Expected got;
    for (const Result& r : out) {
      got.emplace_back(r.Name, r.Group);
      // The hit is rebuilt from the file on disk and given the reported group, so the equality
      // check covers the remaining fields. This works because the rows that expect output give
      // "a", "b" and the others their real sizes.
      Result original = hit(r.Name);
      original.Group = r.Group;
      EXPECT_EQ(r, original) << row.name << ": fields other than the group are copied";
    }
    // Compares whole lists, so a wrong order or group number fails as well as a wrong member.
    EXPECT_EQ(got, row.out) << row.name;
  }
}

// Files that agree at both ends are compared with the first of them: the
// decoy between the twins, and first, where the twins are unlike it and
// must still find each other.
TEST_F(Duplicates, DecoyDifferingOnlyInTheMiddleIsNeverGrouped) {
  for (const std::string prefix : {"mid", "edge"}) {
    for (const bool decoyFirst : {false, true}) {
      // All three have the same size and the same ends, so neither of those can tell the decoy
      // apart. With the decoy first, a search that compared only with the first file would lose
      // the twins.
      const std::vector<Result> hits =
          decoyFirst ? std::vector<Result>{hit(prefix + "-decoy"), hit(prefix + "1"), hit(prefix + "2")}
                     : std::vector<Result>{hit(prefix + "1"), hit(prefix + "-decoy"), hit(prefix + "2")};
      SCOPED_TRACE(prefix + (decoyFirst ? ", decoy first" : ", decoy between"));
      Progress progress;
      std::mutex mu;
      const std::vector<Result> groups = FindDuplicates(Cancellation(), hits, progress, mu);
      // Must be an ASSERT: the lines below index both elements.
      ASSERT_EQ(groups.size(), 2u);
      EXPECT_EQ(groups[0].Name, prefix + "1");
      EXPECT_EQ(groups[1].Name, prefix + "2");
      EXPECT_EQ(groups[1].Group, 1);
      EXPECT_EQ(progress.Scanned, 3) << "every file taken up counts once";
    }
  }
}

TEST_F(Duplicates, UniqueSizesAreNeverOpened) {
  // The missing files would be taken up, and shown in the progress, if
  // anything tried to open them.
  const std::vector<Result> hits = {hit("missing1", 7), hit("missing2", 8), hit("a")};
  Progress progress;
  // A count other than zero shows the difference between leaving the field alone and resetting it.
  progress.Scanned = 9;
  std::mutex mu;
  EXPECT_TRUE(FindDuplicates(Cancellation(), hits, progress, mu).empty());
  EXPECT_EQ(progress.Phase, "");
  EXPECT_EQ(progress.Dir, "");
  EXPECT_EQ(progress.Scanned, 9) << "the walk's count stays when no file is taken up";
}

TEST_F(Duplicates, ProgressNamesTheFileBeingHashed) {
  Progress progress;
  progress.Found = 42;
  std::mutex mu;
  FindDuplicates(Cancellation(), {hit("a"), hit("b")}, progress, mu);
  EXPECT_EQ(progress.Phase, "hash");
  // "b" is the last hit of the pair, and its path stays in Dir after the call returns.
  EXPECT_EQ(progress.Dir, cleanPath((dir_ / "b").string()));
  EXPECT_EQ(progress.Scanned, 2) << "every file taken up, the last one too";
  EXPECT_EQ(progress.Found, 42) << "left as the walk left it";
}

TEST_F(Duplicates, CancelledSearchGetsNothing) {
  Cancellation search;
  // Cancelled before the call, although "a" and "b" would otherwise form a group.
  search.cancel();
  Progress progress;
  std::mutex mu;
  EXPECT_TRUE(FindDuplicates(search, {hit("a"), hit("b")}, progress, mu).empty());
  EXPECT_EQ(progress.Phase, "") << "no file is taken up once cancelled";
}

TEST_F(Duplicates, HashFileGivesLowerCaseHexOfTheWholeFile) {
  std::optional<Sha256> whole = Sha256::create();
  ASSERT_TRUE(whole);
  // The expected digest for the big file comes from a single update over all 5,000,000 bytes, so
  // hashFile has to match it however it splits its reads.
  ASSERT_TRUE(whole->update(kBig.data(), kBig.size()));
  const Sha256Digest bigDigest = whole->finish().value();

  const struct Row {
    const char* name;
    std::optional<std::string> digest;
  } rows[] = {
      {"a", "0967115f2813a3541eaef77de9d9d5773f1c0c04314b0bbfe4ff3b3b1c55b5d5"},
      {"empty1", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"big1", hexText(bigDigest)},
      {"missing", std::nullopt},
      {".", std::nullopt},  // the folder itself
  };
  // A path that cannot be read as a file gives an empty optional, which differs from the digest
  // that an empty file has.
  for (const Row& row : rows) EXPECT_EQ(hashFile((dir_ / row.name).string()), row.digest) << row.name;
}

}  // namespace
