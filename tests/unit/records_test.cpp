/*
 * Pins down the exact text of the search's JSON, in and out. Requests go through decodeCriteria,
 * which gives a whole Criteria or nothing; hits and progress go through the append functions,
 * whose output is compared byte for byte, so key order, escapes and dropped zeros all count. The
 * append functions add to the string they are handed, which is why most of these tests start from
 * a short prefix and expect it back. The stream test instead parses the output and rebuilds the
 * lines as a client would, with one SentLines shared by both calls. Roots come from kRoots, since
 * what counts as absolute depends on the system.
 */
#include "search/records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/paths.h"

namespace {

// Roots that name one place on the system under test: the drive root, a
// folder and a bare drive on Windows; their counterparts elsewhere.
const std::vector<std::string> kRoots = kNativePathStyle == PathStyle::windows
                                            ? std::vector<std::string>{"C:\\", "C:\\a", "D:"}
                                            : std::vector<std::string>{"/", "/a", "/d"};

std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// Every row must decode, and the whole record is compared, so a key that lands in the wrong member
// shows up as well as one that is lost.
TEST(RecordsDecode, ReadsWhatIsGivenAndKeepsZeroValuesForTheRest) {
  struct Row {
    const char* name;
    std::string json;
    // Names only the members that differ from a fresh Criteria. Those defaults are not all zero:
    // the row with "accents":true expects no .Accents here, so that member starts out true.
    Criteria want;
  } rows[] = {
      // A bare drive root: files only, directly in the root, hidden skipped.
      {"only roots", R"({"roots":[)" + quoted(kRoots[0]) + "]}", {.Roots = {kRoots[0]}}},
      {"empty object", "{}", {}},
      {"white space around", " \n{ }\t", {}},
      {"every key",
       R"({"roots":[)" + quoted(kRoots[1]) + "," + quoted(kRoots[2]) +
           R"(],"name":"rep","nameMode":"starts","matchCase":true,
           "exts":[".pdf","doc"],"minSize":1,"maxSize":2048,"dateField":"created",
           "from":"2024-03-10","to":"2024-03-11","hidden":true,"subfolders":true,
           "folders":true,"exclude":"temp, .git","content":"Hello","duplicates":true})",
       {.Roots = {kRoots[1], kRoots[2]},
        .Name = "rep",
        .NameMode = "starts",
        .MatchCase = true,
        .Exts = {".pdf", "doc"},
        .MinSize = 1,
        .MaxSize = 2048,
        .DateField = "created",
        .From = "2024-03-10",
        .To = "2024-03-11",
        .Hidden = true,
        .Subfolders = true,
        .Folders = true,
        .Exclude = "temp, .git",
        .Content = "Hello",
        .Duplicates = true}},
      {"unknown keys of any type are ignored",
       R"({"x":null,"Name":5,"nested":{"roots":[1]},"name":"a"})",
       {.Name = "a"}},
      {"signed 64-bit extremes",
       R"({"minSize":-9223372036854775808,"maxSize":9223372036854775807})",
       {.MinSize = INT64_MIN, .MaxSize = INT64_MAX}},
      {"negative zero is an integer", R"({"minSize":-0})", {}},
      {"empty lists", R"({"roots":[],"exts":[]})", {}},
      {"non-ASCII text", "{\"name\":\"caf\xC3\xA9 \\u00e9\"}", {.Name = "caf\xC3\xA9 \xC3\xA9"}},
      {"documents searched by their text", R"({"content":"a","docs":true})", {.Content = "a", .Docs = true}},
      {"accents ignored", R"({"name":"a","accents":false})", {.Name = "a", .Accents = false}},
      {"accents kept when asked", R"({"name":"a","accents":true})", {.Name = "a"}},
      {"hits without their lines", R"({"content":"a","firstLine":false})", {.Content = "a", .FirstLine = false}},
  };
  for (const Row& row : rows) {
    const std::optional<Criteria> got = decodeCriteria(row.json);
    // Stops the test at a refused row, because the next line dereferences the optional.
    ASSERT_TRUE(got.has_value()) << row.name;
    EXPECT_TRUE(*got == row.want) << row.name;
  }
}

// One wrong value costs the whole request, even among good keys, rather than falling back to a
// default. Sizes must be written as integers: 1.0 and 1e3 are refused although their values are
// whole. The two 64-bit rows lie one step outside the extremes accepted above: 9223372036854775807
// is read, 9223372036854775808 is not.
TEST(RecordsDecode, RefusesTheWholeRequestOnAnyWrongType) {
  struct Row {
    const char* name;
    std::string json;
  } rows[] = {
      {"size as a string", R"({"minSize":"100"})"},
      {"size with a fraction", R"({"minSize":1.5})"},
      {"size written as a float", R"({"maxSize":1.0})"},
      {"size with an exponent", R"({"maxSize":1e3})"},
      {"size above signed 64 bits", R"({"maxSize":9223372036854775808})"},
      {"size below signed 64 bits", R"({"minSize":-9223372036854775809})"},
      {"size too large for any integer", R"({"minSize":1e999})"},
      {"null text", R"({"name":null})"},
      {"null list", R"({"roots":null})"},
      {"null bool", R"({"hidden":null})"},
      {"null size", R"({"minSize":null})"},
      {"number as text", R"({"nameMode":1})"},
      {"object as text", R"({"content":{}})"},
      {"text as list", R"({"roots":"C:\\"})"},
      {"number inside a list", R"({"exts":["pdf",1]})"},
      {"null inside a list", R"({"roots":[)" + quoted(kRoots[0]) + ",null]}"},
      {"number as bool", R"({"subfolders":1})"},
      {"text as bool", R"({"matchCase":"true"})"},
      {"number as the documents switch", R"({"docs":1})"},
      {"text as the accents switch", R"({"accents":"false"})"},
      {"one bad key among good ones",
       R"({"roots":[)" + quoted(kRoots[0]) + R"(],"name":"a","duplicates":"no"})"},
      {"top level list", R"([{"name":"a"}])"},
      {"top level text", R"("name")"},
      {"top level null", "null"},
      {"empty text", ""},
      {"cut short", R"({"name":"a")"},
      {"trailing text", R"({"name":"a"} x)"},
      {"comment", R"({/* c */"name":"a"})"},
      {"invalid UTF-8 in a string", "{\"name\":\"\xFF\"}"},
  };
  // EXPECT rather than ASSERT, so one run names every row that was wrongly accepted.
  for (const Row& row : rows) EXPECT_FALSE(decodeCriteria(row.json).has_value()) << row.name;
}

// A root made only of white space is accepted, and white space around an absolute one, Unicode
// kinds included, does no harm. A NUL refuses the request wherever it stands, even behind an
// absolute path.
TEST(RecordsDecode, RefusesRootsThatAreRelativeOrHoldANul) {
  using namespace std::string_literals;
  const std::string root = kRoots[1];
  const struct Row {
    const char* name;
    // Built from literals with the s suffix, which keeps what follows a NUL: "\0/etc"s is five
    // bytes long, while the plain literal would end at once and add nothing to the root.
    std::string root;
    bool accepted;
  } rows[] = {
      {"absolute", root, true},
      {"blank", " \t", true},
      {"absolute inside Unicode white space", "\u00A0\u2003" + root + "\u3000", true},
      {"NUL in the middle", root + "\0/etc"s, false},
      {"NUL at the end", root + "\0"s, false},
      {"NUL alone", "\0"s, false},
      {"relative", "etc/passwd", false},
      {"the working folder", ".", false},
      {"parent of the working folder", "..", false},
      {"drive-relative", "C:a", false},
  };
  for (const Row& row : rows) {
    const std::string json = R"({"roots":[)" + quoted(kRoots[0]) + "," + quoted(row.root) + "]}";
    EXPECT_EQ(decodeCriteria(json).has_value(), row.accepted) << row.name;
  }
}

TEST(RecordsJson, ResultForms) {
  struct Row {
    const char* name;
    Result hit;
    const char* want;
  } rows[] = {
      {"file in a drive root: five keys, no f, no g",
       {.Name = "a.txt", .Dir = "C:\\", .Size = 12, .Modified = 1700000000123, .Created = 1600000000000},
       R"({"n":"a.txt","d":"C:\\","s":12,"m":1700000000123,"c":1600000000000})"},
      {"folder ends with f",
       {.Name = "docs", .Dir = "C:\\Users\\me", .Size = 0, .Modified = 5, .Created = 5, .IsDir = true},
       R"({"n":"docs","d":"C:\\Users\\me","s":0,"m":5,"c":5,"f":true})"},
      {"duplicate ends with g",
       {.Name = "b", .Dir = "/x", .Size = 3, .Modified = 1, .Created = 2, .Group = 7},
       R"({"n":"b","d":"/x","s":3,"m":1,"c":2,"g":7})"},
      {"times before 1970 are negative",
       {.Name = "old", .Dir = "/", .Size = 1, .Modified = -86400000, .Created = -1},
       R"({"n":"old","d":"/","s":1,"m":-86400000,"c":-1})"},
      {"names are escaped",
       {.Name = "<b>&\"q\"\xFF", .Dir = "a\tb"},
       R"({"n":"\u003cb\u003e\u0026\"q\"\ufffd","d":"a\tb","s":0,"m":0,"c":0,"n64":"PGI+JiJxIv8="})"},
      {"a name and a folder that are not UTF-8 come again as their bytes",
       {.Name = "caf\xE9", .Dir = "C:\\x\xED\xA0\x80", .IsDir = true},
       R"({"n":"caf\ufffd","d":"C:\\x\ufffd\ufffd\ufffd","s":0,"m":0,"c":0,"f":true,"n64":"Y2Fm6Q==","d64":"QzpceO2ggA=="})"},
      {"a content hit's line comes after the group, before the bytes",
       {.Name = "n\xFF", .Dir = "/x", .Group = 2, .Line = "a \"Needle\" line"},
       R"({"n":"n\ufffd","d":"/x","s":0,"m":0,"c":0,"g":2,"l":"a \"Needle\" line","n64":"bv8="})"},
      {"largest values",
       {.Name = "",
        .Dir = "",
        .Size = INT64_MAX,
        .Modified = INT64_MIN,
        .Created = 0,
        .IsDir = true,
        .Group = -1},
       R"({"n":"","d":"","s":9223372036854775807,"m":-9223372036854775808,"c":0,"f":true,"g":-1})"},
  };
  for (const Row& row : rows) {
    // The prefix must survive, which shows that the function appends and does not overwrite.
    std::string out = "data:";
    appendResultJson(out, row.hit);
    EXPECT_EQ(out, std::string("data:") + row.want) << row.name;
  }
}

// The range is half open and may reach outside the list: 2 to 99 over three hits gives the third
// alone, and 5 to 9 gives an empty list, not an error.
TEST(RecordsJson, ResultListTakesTheRangeCutToTheList) {
  const std::vector<Result> hits = {{.Name = "a"}, {.Name = "b"}, {.Name = "c"}};
  const std::string a = R"({"n":"a","d":"","s":0,"m":0,"c":0})";
  const std::string b = R"({"n":"b","d":"","s":0,"m":0,"c":0})";
  const std::string c = R"({"n":"c","d":"","s":0,"m":0,"c":0})";
  struct Row {
    const char* name;
    size_t begin, end;
    std::string want;
  } rows[] = {
      {"whole list", 0, 3, "[" + a + "," + b + "," + c + "]"},
      {"middle", 1, 2, "[" + b + "]"},
      {"tail", 1, 3, "[" + b + "," + c + "]"},
      {"empty range", 2, 2, "[]"},
      {"end past the list", 2, 99, "[" + c + "]"},
      {"begin past the end", 5, 9, "[]"},
  };
  for (const Row& row : rows) {
    std::string out = "x";
    appendResultListJson(out, hits, row.begin, row.end);
    EXPECT_EQ(out, "x" + row.want) << row.name;
  }
}

// A packed hit is an array read by position: name, folder number, size, modified, created, folder
// flag, group. The first five always stand, and zeros after them are dropped only at the end. So
// "sub" stops at its flag, while "c", a file in group 3, keeps a 0 for the flag to hold the group
// in its place.
TEST(RecordsJson, PackedListNumbersEachFolderOnceAndDropsZeroTails) {
  const std::vector<Result> hits = {
      {.Name = "a", .Dir = "C:\\top", .Size = 5, .Modified = 7, .Created = 6},
      {.Name = "sub", .Dir = "C:\\top", .IsDir = true},
      {.Name = "<b>", .Dir = "/x\"y"},
      {.Name = "c", .Dir = "C:\\top", .Group = 3},
      {.Name = "d", .Dir = "/x\"y", .IsDir = true, .Group = 4},
  };
  struct Row {
    const char* name;
    // Folder numbers belong to one range, not to the whole list: "c" has folder 0 when the range
    // starts at 0, but folder 1 when it starts at 2, where the other folder is seen first.
    size_t begin, end;
    std::string want;
  } rows[] = {
      {"folders in first-seen order, back to an earlier one", 0, 5,
       R"({"hits":[["a",0,5,7,6],["sub",0,0,0,0,1],["\u003cb\u003e",1,0,0,0],["c",0,0,0,0,0,3],["d",1,0,0,0,1,4]],)"
       R"("dirs":["C:\\top","/x\"y"]})"},
      {"numbers count from the range's start", 2, 4, R"({"hits":[["\u003cb\u003e",0,0,0,0],["c",1,0,0,0,0,3]],"dirs":["/x\"y","C:\\top"]})"},
      {"range past the list", 7, 9, R"({"hits":[],"dirs":[]})"},
  };
  for (const Row& row : rows) {
    std::string out = "x";
    appendPackedResultListJson(out, hits, row.begin, row.end);
    EXPECT_EQ(out, "x" + row.want) << row.name;
  }
}

// A name's bytes follow its group, which is then written even when zero; a
// folder's follow the folders, by its place.
TEST(RecordsJson, PackedListCarriesTheBytesOfTextThatIsNotUtf8) {
  // The byte FF is "/w==" and the folder 2F 74 FE is "L3T+". Two hits share that folder, yet
  // dirs64 holds it once, as a pair of its number in dirs and its bytes. A hit whose name is exact
  // stays short even when its folder is not.
  const std::vector<Result> hits = {
      {.Name = "ok", .Dir = "/top"},
      {.Name = "\xFF", .Dir = "/top"},
      {.Name = "ok", .Dir = "/t\xFE"},
      {.Name = "\xFF", .Dir = "/t\xFE", .IsDir = true, .Group = 2},
  };
  struct Row {
    const char* name;
    size_t begin, end;
    std::string want;
  } rows[] = {
      {"names and folders", 0, 4,
       R"({"hits":[["ok",0,0,0,0],["\ufffd",0,0,0,0,0,0,"/w=="],["ok",1,0,0,0],["\ufffd",1,0,0,0,1,2,"/w=="]],)"
       R"("dirs":["/top","/t\ufffd"],"dirs64":[[1,"L3T+"]]})"},
      {"places count from the range's start", 2, 3,
       R"({"hits":[["ok",0,0,0,0]],"dirs":["/t\ufffd"],"dirs64":[[0,"L3T+"]]})"},
      {"exact text carries nothing more", 0, 1, R"({"hits":[["ok",0,0,0,0]],"dirs":["/top"]})"},
  };
  for (const Row& row : rows) {
    std::string out = "x";
    appendPackedResultListJson(out, hits, row.begin, row.end);
    EXPECT_EQ(out, "x" + row.want) << row.name;
  }
}

// A content hit's line is the last element: what stands before it is
// written out, a name's bytes as 0 when the name is exact.
TEST(RecordsJson, PackedListEndsAContentHitWithItsLine) {
  // The line is at index 8, so a hit that has one is nine elements long whatever else is zero: "a"
  // gets 0 for flag, group and bytes. The third hit has no line and ends after five elements.
  const std::vector<Result> hits = {
      {.Name = "a", .Dir = "/top", .Line = "first \"needle\""},
      {.Name = "\xFF", .Dir = "/top", .Group = 2, .Line = "needle"},
      {.Name = "b", .Dir = "/top"},
  };
  struct Row {
    const char* name;
    size_t begin, end;
    std::string want;
  } rows[] = {
      {"exact name, inexact name, no line", 0, 3,
       R"({"hits":[["a",0,0,0,0,0,0,0,"first \"needle\""],["\ufffd",0,0,0,0,0,2,"/w==","needle"],["b",0,0,0,0]],)"
       R"("dirs":["/top"]})"},
  };
  for (const Row& row : rows) {
    std::string out = "x";
    appendPackedResultListJson(out, hits, row.begin, row.end);
    EXPECT_EQ(out, "x" + row.want) << row.name;
  }
}

// A stream that sends each line once: what a client reads back, numbering
// every line it is sent as text, is every hit's line, in two events and
// past what the stream remembers (some 8 MiB), where a new line is sent as
// text each time and an early one still as its number.
TEST(RecordsJson, PackedListsSendEachLineOnceAsTheClientNumbersThem) {
  // The hits are 4 short ones, an empty one, 9000 long ones and 3 more, 9008 in all.
  std::vector<Result> hits;
  const auto hit = [&](std::string line) { hits.push_back({.Name = "n", .Dir = "/d", .Line = std::move(line)}); };
  for (const char* line : {"same", "other", "same", "same"}) hit(line);
  // An empty line counts as no line: the hit is sent as a short array and takes no number.
  hit("");
  // The leading number makes each line different, so none can be sent as a reference. At 1001 to
  // 1004 bytes each they come to about 9.03 million bytes, more than 8 MiB (8388608), so the
  // memory fills up before the loop's lines are through.
  for (int i = 0; i < 9000; ++i) hit(std::to_string(i) + std::string(1000, 'x'));
  const std::string late(2000, 'L');  // more than the room left
  for (const std::string& line : {late, late, std::string("same")}) hit(line);

  // Must outlive both calls: the fourth hit, "same", opens the second event and can be sent as a
  // number only because the first event's lines are still known.
  SentLines sent;
  std::vector<std::string> table;  // the client's: every line sent as text, in order
  std::vector<std::string> read;
  size_t texts = 0;
  for (const auto& [begin, end] : {std::pair<size_t, size_t>{0, 3}, {3, hits.size()}}) {
    std::string out;
    appendPackedResultListJson(out, hits, begin, end, sent);
    const nlohmann::json event = nlohmann::json::parse(out);
    for (const nlohmann::json& h : event["hits"]) {
      // Fewer than nine elements means no line; an empty entry keeps read in step with hits.
      if (h.size() < 9) {
        read.emplace_back();
      } else if (h[8].is_string()) {
        table.push_back(h[8]);
        read.push_back(table.back());
        ++texts;
      } else {
        // Line numbers start at 1, hence the subtraction. at() throws if a number points past the
        // lines sent so far.
        read.push_back(table.at(h[8].get<size_t>() - 1));
      }
    }
  }
  // Must hold before the loop below indexes read by the positions of hits.
  ASSERT_EQ(read.size(), hits.size());
  for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(read[i], hits[i].Line) << "hit " << i;
  // The 9004 texts leave four hits: the repeats of "same" at places 2, 3 and the very end, sent as
  // numbers, and the empty line.
  EXPECT_EQ(texts, 2 + 9000 + 2) << "\"same\" and \"other\" once, the long lines, the late one twice";
}

// Unlike a result's optional keys, all four are written even when zero or empty, as the second
// half shows.
TEST(RecordsJson, ProgressKeepsFieldOrder) {
  std::string out;
  appendProgressJson(out, {.Scanned = 120345, .Found = 17, .Dir = "C:\\Users\\<me>", .Phase = "scan"});
  EXPECT_EQ(out, R"({"scanned":120345,"found":17,"dir":"C:\\Users\\\u003cme\u003e","phase":"scan"})");
  out.clear();
  appendProgressJson(out, {});
  EXPECT_EQ(out, R"({"scanned":0,"found":0,"dir":"","phase":""})");
}

// A separator is added only when the folder does not already end with one, and neither part is
// resolved: a file named ".." is joined as it stands.
TEST(RecordsPath, JoinsWithOneNativeSeparator) {
  // Taken from the platform so that the same rows hold on every system; "C:" plus this separator
  // simply serves as a folder that already ends with one.
  const std::string sep(1, pathSeparator());
  struct Row {
    const char* name;
    std::string dir, file, want;
  } rows[] = {
      {"folder without separator", "top" + sep + "sub", "a.txt", "top" + sep + "sub" + sep + "a.txt"},
      {"root keeps its one separator", "C:" + sep, "a.txt", "C:" + sep + "a.txt"},
      {"nothing is cleaned", "a" + sep + "." + sep + "b", "..", "a" + sep + "." + sep + "b" + sep + ".."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(resultPath({.Name = row.file, .Dir = row.dir}), row.want) << row.name;
  }
}

}  // namespace
