/*
 * Checks the saved state of the news: two lists of ids, Read and Toasted, kept as JSON in one
 * file. Encoding and decoding are tested on plain strings first, then loading and saving through a
 * real file. A list that was never filled is nullopt and written as null, which stays distinct
 * from an empty list.
 */
#include "news/news_state.h"
#include "tests/unit/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using List = std::optional<std::vector<std::string>>;

// Both ends are included: numbered(11, 310) gives 300 ids.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

// Builds the expected JSON without the encoder under test. A size above 1 means an id already
// follows the bracket, so a comma is due. Ids are not escaped, so this suits plain ones only.
std::string jsonList(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (const std::string& id : ids) out += (out.size() > 1 ? ",\"" : "\"") + id + "\"";
  return out + "]";
}

TEST(EncodeNewsState, CompactWithReadFirstAndNullForListsNeverFilled) {
  const struct {
    const char* name;
    newsState state;
    std::string file;
  } rows[] = {
      {"nothing yet", {}, R"({"read":null,"toasted":null})"},
      {"empty list", {std::vector<std::string>{}, std::nullopt}, R"({"read":[],"toasted":null})"},
      {"both",
       {std::vector<std::string>{"3", "1"}, std::vector<std::string>{"v1.4", "-5"}},
       R"({"read":["3","1"],"toasted":["v1.4","-5"]})"},
      {"escaped",
       {std::vector<std::string>{"<a&b>"}, std::nullopt},
       R"({"read":["\u003ca\u0026b\u003e"],"toasted":null})"},
      {"310 ids keep the last 300",
       {std::nullopt, numbered(1, 310)},
       R"({"read":null,"toasted":)" + jsonList(numbered(11, 310)) + "}"},
      {"300 ids stay whole",
       {numbered(1, 300), std::nullopt},
       R"({"read":)" + jsonList(numbered(1, 300)) + R"(,"toasted":null})"},
  };
  // When the limit of 300 cuts a list, the oldest entries at the front go: of 1 to 310, 11 to 310
  // remain.
  for (const auto& row : rows) EXPECT_EQ(encodeNewsState(row.state), row.file) << row.name;
}

TEST(DecodeNewsState, UnreadableContentCountsAsEmpty) {
  const struct {
    const char* name;
    const char* file;
    List read;
    List toasted;
  } rows[] = {
      {"both lists", R"({"toasted":["v2"],"read":["1","2"]})", std::vector<std::string>{"1", "2"},
       std::vector<std::string>{"v2"}},
      {"nulls", R"({"read":null,"toasted":null})", std::nullopt, std::nullopt},
      {"missing key", R"({"read":["1"]})", std::vector<std::string>{"1"}, std::nullopt},
      {"not JSON", "{\"read\":[\"1\"", std::nullopt, std::nullopt},
      {"not an object", R"(["1"])", std::nullopt, std::nullopt},
      {"empty file", "", std::nullopt, std::nullopt},
      {"a number among the ids", R"({"read":["1",2],"toasted":["3"]})", std::nullopt,
       std::vector<std::string>{"3"}},
      {"list as text", R"({"read":"1"})", std::nullopt, std::nullopt},
  };
  // Each list is judged alone: a number among the read ids voids that whole list, while toasted
  // beside it is still taken.
  for (const auto& row : rows) {
    const newsState state = decodeNewsState(row.file);
    EXPECT_EQ(state.Read, row.read) << row.name;
    EXPECT_EQ(state.Toasted, row.toasted) << row.name;
  }
}

class NewsStateFile : public ScratchDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, as path_ is built from its dir_.
    ScratchDirTest::SetUp();
    path_ = (dir_ / "news.json").string();
  }

  std::string content() const { return readWhole(path_); }

  std::string path_;
};

TEST_F(NewsStateFile, MissingFileIsEmptyAndSavedStateReadsBack) {
  const newsState empty = loadNewsState(path_);
  EXPECT_FALSE(empty.Read);
  EXPECT_FALSE(empty.Toasted);

  saveNewsState(path_, {std::vector<std::string>{"1"}, numbered(1, 305)});
  // Of 305 ids the first five are dropped on saving, so the file starts at 6 and loading gives the
  // same 300.
  EXPECT_EQ(content(), R"({"read":["1"],"toasted":)" + jsonList(numbered(6, 305)) + "}");
  const newsState loaded = loadNewsState(path_);
  EXPECT_EQ(loaded.Read, List(std::vector<std::string>{"1"}));
  EXPECT_EQ(loaded.Toasted, List(numbered(6, 305)));

  saveNewsState(path_, {});
  EXPECT_EQ(content(), R"({"read":null,"toasted":null})") << "replaced, not appended to";
  // Counts the entries of the folder; news.json must be the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file left";
}

// The list starts as nullopt, so the first call has to create it. Adding 7 again leaves it in its
// first place.
TEST(AddOnce, StartsANeverFilledListAndSkipsIdsAlreadyThere) {
  List list;
  addOnce(list, "7");
  addOnce(list, "8");
  addOnce(list, "7");
  EXPECT_EQ(list, List(std::vector<std::string>{"7", "8"}));
}

}  // namespace
