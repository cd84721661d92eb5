// The quick index's places as a request gives them and as the
// configuration folder keeps them, the whole computer among them.
#include "index/index_places.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "index/index_api.h"
#include "platform/paths.h"
#include "tests/unit/scratch_dir.h"
#include "tests/unit/test_env.h"

namespace {

// A folder as a JSON text.
std::string quoted(const std::string& folder) { return nlohmann::json(folder).dump(); }

class IndexPlacesTest : public ScratchDirTest {};

// Each accepted body is parsed for the flag and the folder list separately, so a row fixes both.
// An absent wholeComputer reads as false, and absent roots are fine as long as the flag is true.
TEST_F(IndexPlacesTest, TheWholeComputerIsAskedForBesideOrWithoutFolders) {
  const std::string folder = dir_.string();
  // dump() adds the quotes and escapes the backslashes of a Windows path, so the result can be
  // spliced into the raw JSON bodies below as it stands.
  const std::string json = quoted(folder);
  const struct Row {
    std::string body;
    bool whole;
    std::vector<std::string> roots;
  } accepted[] = {
      {R"({"wholeComputer":true})", true, {}},
      {R"({"wholeComputer":true,"roots":[]})", true, {}},
      {R"({"wholeComputer":true,"roots":[)" + json + "]}", true, {folder}},
      {R"({"wholeComputer":false,"roots":[)" + json + "]}", false, {folder}},
      {R"({"roots":[)" + json + "]}", false, {folder}},
  };
  for (const Row& row : accepted) {
    const PlacesOrError got = parsePlaces(row.body);
    EXPECT_EQ(got.error, "") << row.body;
    EXPECT_EQ(got.wholeComputer, row.whole) << row.body;
    EXPECT_EQ(got.roots, row.roots) << row.body;
  }
  // The flag has to be a real boolean: "yes", 1 and null are refused, not converted. False without
  // roots is refused because it names no place at all, and a true flag does not excuse roots that
  // are wrong in themselves.
  for (const char* refused : {R"({"wholeComputer":"yes"})", R"({"wholeComputer":1,"roots":[]})",
                              R"({"wholeComputer":null})", R"({"wholeComputer":false})",
                              R"({"wholeComputer":true,"roots":"/"})", R"({"wholeComputer":true,"roots":["x"]})"})
    EXPECT_NE(parsePlaces(refused).error, "") << refused;
}

// A change names the places, whether text inside files is indexed, or
// both; what it leaves out stays as it was.
TEST_F(IndexPlacesTest, AChangeNamesThePlacesTheContentIndexOrBoth) {
  const std::string json = quoted(dir_.string());
  const struct Row {
    std::string body;
    bool places;
    // Three states: nullopt means the body did not mention content, which is different from
    // turning it off with false.
    std::optional<bool> content;
  } accepted[] = {
      {R"({"content":true})", false, true},
      {R"({"content":false})", false, false},
      {R"({"roots":[)" + json + R"(],"content":true})", true, true},
      {R"({"wholeComputer":true,"content":false})", true, false},
      {R"({"roots":[)" + json + "]}", true, std::nullopt},
  };
  for (const Row& row : accepted) {
    const IndexChange got = parseIndexChange(row.body);
    EXPECT_EQ(got.error, "") << row.body;
    EXPECT_EQ(got.places.has_value(), row.places) << row.body;
    EXPECT_EQ(got.content, row.content) << row.body;
  }
  // The last two bodies each pair one good half with one bad half, so they show that a change is
  // refused as a whole. An object naming neither key, such as {}, is refused as well.
  const std::vector<std::string> refused = {R"({"content":"yes"})", R"({"content":null})", "{}", "[]",
                                            R"({"constructor":true})", R"({"content":true,"roots":["x"]})",
                                            R"({"content":1,"roots":[)" + json + "]}"};
  for (const std::string& body : refused) {
    const IndexChange got = parseIndexChange(body);
    EXPECT_NE(got.error, "") << body;
    // Neither half may be filled in beside an error, or a caller could apply part of a refused
    // change.
    EXPECT_FALSE(got.places || got.content) << body;
  }
}

TEST_F(IndexPlacesTest, TheWholeComputerExpandsToWhatTheComputerHoldsNow) {
  // The drives are passed in as plain strings, so these cases do not depend on the machine running
  // the test.
  const std::vector<std::string> computer = {"C:\\", "D:\\"};
  EXPECT_EQ(expandPlaces({{}, true}, computer), computer);
  EXPECT_EQ(expandPlaces({{"E:\\photos", "D:\\"}, true}, computer),
            (std::vector<std::string>{"C:\\", "D:\\", "E:\\photos"}));
  // With the flag off the computer's list adds nothing, so no choice at all expands to an empty
  // list.
  EXPECT_EQ(expandPlaces({{"E:\\photos"}, false}, computer), (std::vector<std::string>{"E:\\photos"}));
  EXPECT_EQ(expandPlaces({{}, false}, computer), std::vector<std::string>{});
}

TEST_F(IndexPlacesTest, TheChoiceIsKeptAsAMarkerAndAnOlderFileStillLoads) {
  const std::string file = (dir_ / "index-places.json").string();
  const std::string folder = dir_.string();
  ASSERT_TRUE(savePlaces(file, {{folder}, true}));
  const std::optional<IndexPlaces> whole = loadPlaces(file);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->wholeComputer);
  EXPECT_EQ(whole->roots, std::vector<std::string>{folder});
  // Kept as the choice, not as today's drives: it follows the computer.
  EXPECT_EQ(readWhole(file), R"({"roots":[)" + quoted(folder) + R"(],"wholeComputer":true})");

  // The third member is content. A flag that is off is left out of the file: here wholeComputer is
  // missing, and after the next save both are.
  ASSERT_TRUE(savePlaces(file, {{folder}, false, true}));
  EXPECT_EQ(readWhole(file), R"({"content":true,"roots":[)" + quoted(folder) + "]}");
  EXPECT_TRUE(loadPlaces(file)->content);
  ASSERT_TRUE(savePlaces(file, {{folder}, false}));
  EXPECT_EQ(readWhole(file), R"({"roots":[)" + quoted(folder) + "]}");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before
  // loadPlaces reads it. Both flags are absent and have to load as false.
  std::ofstream(file) << R"({"roots":[)" << quoted(folder) << "]}";
  const std::optional<IndexPlaces> old = loadPlaces(file);
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->wholeComputer);
  EXPECT_FALSE(old->content);
  EXPECT_EQ(old->roots, std::vector<std::string>{folder});
}

TEST_F(IndexPlacesTest, ANewInstallationIndexesTheWholeComputerOnWindowsAndTheHomeFolderOnLinux) {
  ScopedEnv roaming("AppData", dir_.string());
  ScopedEnv test("SK_TEST_INDEX", "");
  // The home folder comes from a different variable on each platform. The Linux branch below
  // expects exactly this value back.
  ScopedEnv home(kNativePathStyle == PathStyle::windows ? "USERPROFILE" : "HOME", (dir_ / "home").string());
  // This has to come before the first savePlaces, since a saved choice replaces the default.
  const IndexPlaces first = startingPlaces();
#ifdef _WIN32
  EXPECT_TRUE(first.wholeComputer);
  EXPECT_EQ(first.roots, std::vector<std::string>{});
#else
  EXPECT_FALSE(first.wholeComputer);
  EXPECT_EQ(first.roots, std::vector<std::string>{(dir_ / "home").string()});
#endif
  // Once chosen, the choice is what starts.
  ASSERT_TRUE(savePlaces(placesPath(), {{dir_.string()}, false}));
  // Saving false and then true means that, on either platform, one of the two choices differs from
  // the default and must have come from the file.
  EXPECT_FALSE(startingPlaces().wholeComputer);
  ASSERT_TRUE(savePlaces(placesPath(), {{}, true}));
  EXPECT_TRUE(startingPlaces().wholeComputer);
}

}  // namespace
