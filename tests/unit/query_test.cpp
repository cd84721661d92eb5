/*
 * Follows a search query from its text to the answer for one entry. parseQuery turns the text into
 * a tree, a separate content text or an error with a position; foldQuery then moves what the plain
 * Criteria fields can express into them and returns the rest as a smaller tree. newMatcher takes a
 * Criteria with the query text in it, and the matcher's name, type and query tests together decide
 * on an entry. Trees are compared as compact strings, and the current day is a fixed argument so
 * that words such as "thisweek" have one right answer.
 */
#include "search/query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/matcher.h"

namespace {

// A Wednesday: this week runs from Monday the 9th to Sunday the 15th.
constexpr Day kToday{2026, 3, 11};

// The tree written compactly, so that a table row shows it whole.
std::string describe(const QueryNode& n) {
  using Kind = QueryNode::Kind;
  // Prints a head and its children, calling describe again for each, so nesting shows as nested
  // brackets. A node without children prints as "all()", which the content: rows rely on.
  const auto list = [&](const char* head) {
    std::string out = head;
    out += '(';
    for (size_t i = 0; i < n.children.size(); ++i) {
      if (i) out += ' ';
      out += describe(n.children[i]);
    }
    return out + ')';
  };
  switch (n.kind) {
    case Kind::all: return list("all");
    case Kind::any: return list("any");
    case Kind::negate: return list("not");
    case Kind::name: return "name[" + n.text + "]";
    case Kind::wildcard: return "wild[" + n.text + "]";
    case Kind::path: return "path[" + n.text + "]";
    case Kind::ext: {
      std::string out = "ext[";
      for (size_t i = 0; i < n.exts.size(); ++i) {
        if (i) out += ';';
        out += n.exts[i];
      }
      return out + "]";
    }
    // Bounds are inclusive bytes, and -1 stands for no bound on that side, as in "size[1025..-1]".
    case Kind::size: return "size[" + std::to_string(n.minSize) + ".." + std::to_string(n.maxSize) + "]";
    case Kind::date:
      // An open end is an empty string, so "dc:..yesterday" prints as "dc[..2026-03-10]".
      return std::string(n.field == DateField::created ? "dc[" : "dm[") + n.from + ".." + n.to + "]";
    case Kind::folder: return "folder";
    case Kind::file: return "file";
  }
  // Reached only with a kind outside the cases above; it makes a broken node visible in the
  // comparison.
  return "?";
}

TEST(QueryParse, EveryOperatorReadsIntoItsTree) {
  // A space means "and", and "|" binds tighter than a space, so "a b|c" is a together with either
  // b or c. "!" binds tighter still: "!a|b" negates only a. Pairs of "!" cancel, leaving one for
  // "!!!x" and none for "!!x". Quotes switch off the special characters, and a quoted part joins
  // the word around it, so a"b c"d is the single word "ab cd".
  const struct {
    // Strict comparisons become inclusive bounds by one byte: 10mb is 10 * 1048576 = 10485760, so
    // "size:>10mb" starts at 10485761, and "size:<1k" ends at 1023. Units are powers of 1024 and
    // case does not matter. Extensions are lower-cased, lose a leading "." or "*.", and are sorted
    // without duplicates.
    const char* text;
    // A year or month stands for all its days, and a range takes the first day of its left part
    // and the last of its right, so "dm:2025..2026-02" runs from 2025-01-01 to 2026-02-28.
    const char* tree;     // "" for none
    // Content is kept apart from the tree, where an empty all() holds its place.
    const char* content;  // the content: text
  } rows[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"invoice", "all(name[invoice])", ""},
      {"big  report", "all(name[big] name[report])", ""},
      {"*.pdf", "all(wild[*.pdf])", ""},
      {"IMG_??", "all(wild[IMG_??])", ""},
      {"\"Letter to\"", "all(name[Letter to])", ""},
      {"\"a*b|c!d:e\"", "all(name[a*b|c!d:e])", ""},
      {"invoice|receipt", "all(any(name[invoice] name[receipt]))", ""},
      {"invoice | receipt |bill", "all(any(name[invoice] name[receipt] name[bill]))", ""},
      {"a b|c", "all(name[a] any(name[b] name[c]))", ""},
      {"invoice !2024", "all(name[invoice] not(name[2024]))", ""},
      {"!!x", "all(name[x])", ""},
      {"!!!x", "all(not(name[x]))", ""},
      {"!a|b", "all(any(not(name[a]) name[b]))", ""},
      {"ext:pdf", "all(ext[pdf])", ""},
      {"EXT:.PDF;docx,*.Doc;pdf", "all(ext[doc;docx;pdf])", ""},
      {"size:>10mb", "all(size[10485761..-1])", ""},
      {"size:>=10M", "all(size[10485760..-1])", ""},
      {"size:<1k", "all(size[-1..1023])", ""},
      {"size:<=1KB", "all(size[-1..1024])", ""},
      {"size:1.5g", "all(size[1610612736..1610612736])", ""},
      {"size:=0", "all(size[0..0])", ""},
      {"size:1mb..2mb", "all(size[1048576..2097152])", ""},
      {"size:..100", "all(size[-1..100])", ""},
      {"size:300k..", "all(size[307200..-1])", ""},
      {"dm:today", "all(dm[2026-03-11..2026-03-11])", ""},
      {"dm:Yesterday", "all(dm[2026-03-10..2026-03-10])", ""},
      {"dc:thisweek", "all(dc[2026-03-09..2026-03-15])", ""},
      {"dm:2026", "all(dm[2026-01-01..2026-12-31])", ""},
      {"dm:2024-02", "all(dm[2024-02-01..2024-02-29])", ""},
      {"dm:2026-12", "all(dm[2026-12-01..2026-12-31])", ""},
      {"dm:2026-03-01..2026-03-31", "all(dm[2026-03-01..2026-03-31])", ""},
      {"dm:2025..2026-02", "all(dm[2025-01-01..2026-02-28])", ""},
      {"dc:..yesterday", "all(dc[..2026-03-10])", ""},
      {"dm:2026-03..", "all(dm[2026-03-01..])", ""},
      {"path:projects", "all(path[projects])", ""},
      {"path:\"My Documents\"", "all(path[My Documents])", ""},
      {"folder:", "all(folder)", ""},
      {"file:", "all(file)", ""},
      {"folder:src", "all(all(folder name[src]))", ""},
      {"file:*.log", "all(all(file wild[*.log]))", ""},
      {"content:\"to do\"", "all(all())", "to do"},
      {"content:TODO ext:txt", "all(all() ext[txt])", "TODO"},
      {"ext:pdf|size:>1k", "all(any(ext[pdf] size[1025..-1]))", ""},
      {"!ext:tmp", "all(not(ext[tmp]))", ""},
      // Words before ":" that name no filter are plain words, as in a
      // Linux name or a drive.
      {"re:invoice C:", "all(name[re:invoice] name[C:])", ""},
      {"a\"b c\"d", "all(name[ab cd])", ""},
  };
  for (const auto& row : rows) {
    const ParsedQuery q = parseQuery(row.text, kToday);
    // Stops the test on an error, since the checks below need a good parse; the message is read
    // only on failure, when the error is set.
    ASSERT_FALSE(q.error) << row.text << ": " << q.error->message;
    // A missing tree is compared as "", which describe never returns, so an absent tree cannot
    // pass for an empty one.
    EXPECT_EQ(q.tree ? describe(*q.tree) : "", row.tree) << row.text;
    EXPECT_EQ(q.content, row.content) << row.text;
  }
}

TEST(QueryParse, EveryFaultIsSaidWithItsPlace) {
  // A fraction without a unit, as in "size:1.5", is refused although "size:1.5g" is fine.
  // "size:<0" needs its own message: lowered by one its bound would be -1, which means no bound.
  // Twenty nines do not fit in 64 bits, and "dc:2026-02-30" fails because the day is checked
  // against the calendar.
  const struct {
    const char* text;
    const char* message;
    // A byte offset from the start of the whole query. A bad filter value is placed where the
    // value begins, so "x ext:;" gives 6; in "a || b" it is the first bar, at 2, that has nothing
    // after it.
    size_t at;
  } rows[] = {
      {"\"abc", "missing closing \"", 0},
      {"x path:\"a b", "missing closing \"", 7},
      {"\"\"", "nothing between the quotes", 0},
      {"|a", "nothing before |", 0},
      {"a |", "nothing after |", 2},
      {"a || b", "nothing after |", 2},
      {"a !", "nothing after !", 2},
      {"!|a", "nothing after !", 0},
      {"ext:", "ext: needs an extension, as ext:pdf or ext:pdf;docx", 4},
      {"x ext:;", "ext: needs an extension, as ext:pdf or ext:pdf;docx", 6},
      {"size:", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:>", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:10q", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:1.5", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:..", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:99999999999999999999", "size: takes a size such as >10mb, <1g, 1mb..5mb or 300k", 5},
      {"size:<0", "size: nothing is smaller than 0", 5},
      {"size:5mb..1mb", "size: the smaller size comes first, as 1mb..5mb", 5},
      {"dm:tomorrow", "dm: takes today, yesterday, thisweek, a year (2026), a month (2026-03), "
                      "a day (2026-03-01) or a..b of those", 3},
      {"dc:2026-02-30", "dc: takes today, yesterday, thisweek, a year (2026), a month (2026-03), "
                        "a day (2026-03-01) or a..b of those", 3},
      {"dm:2026-13", "dm: takes today, yesterday, thisweek, a year (2026), a month (2026-03), "
                     "a day (2026-03-01) or a..b of those", 3},
      {"dm:2026..2025", "dm: the earlier day comes first, as 2026-01..2026-03", 3},
      {"dc:2026-03-02..2026-03-01", "dc: the earlier day comes first, as 2026-01..2026-03", 3},
      {"path:", "path: needs a word, as path:projects", 5},
      {"content:", "content: needs a text, as content:\"to do\"", 8},
      {"a !content:x", "content: cannot be negated with !", 2},
      {"content:x|b", "content: cannot be one of several | alternatives", 0},
      {"content:a content:b", "content: can be given once", 10},
  };
  for (const auto& row : rows) {
    const ParsedQuery q = parseQuery(row.text, kToday);
    // Must stop here on failure, because the next lines read through q.error.
    ASSERT_TRUE(q.error) << row.text;
    EXPECT_EQ(q.error->message, row.message) << row.text;
    EXPECT_EQ(q.error->at, row.at) << row.text;
  }
}

TEST(QueryParse, FaultsArePlacedInCodePoints) {
  const std::string text = "\xC3\xA9t\xC3\xA9 ext:";  // "été ext:"
  const ParsedQuery q = parseQuery(text, kToday);
  ASSERT_TRUE(q.error);
  // Each "é" takes two bytes: 2 + 1 + 2 for the word, 1 for the space and 4 for "ext:" make 10
  // bytes, but only 8 code points.
  EXPECT_EQ(q.error->at, 10u);
  EXPECT_EQ(codePointsBefore(text, q.error->at), 8u);
}

// The words a hit's name holds where the query found it: every name test
// of every alternative, none that a "!" is over, no wildcard or path word.
TEST(QueryParse, NameWordsAreThoseAHitHolds) {
  // "folder:src" contributes "src" because its tree holds a name test, while "path:c" may match a
  // folder further up and so contributes nothing. Two "!" cancel, so "!!a" still gives "a".
  const struct {
    const char* text;
    std::vector<std::string> want;
  } rows[] = {
      {"big report", {"big", "report"}},
      {"\"Letter to\" x|y", {"Letter to", "x", "y"}},
      {"a !b *.pdf path:c folder:src ext:pdf", {"a", "src"}},
      {"!a|b", {"b"}},
      {"!!a", {"a"}},
      {"content:\"to do\" size:>1k", {}},
  };
  for (const auto& row : rows) {
    const ParsedQuery q = parseQuery(row.text, kToday);
    ASSERT_FALSE(q.error) << row.text;
    EXPECT_EQ(q.tree ? nameWordsOf(*q.tree) : std::vector<std::string>(), row.want) << row.text;
  }
}

// What each query leaves in the request's fields and in its tree, from a
// request as the page sends it with nothing set.
TEST(QueryFold, FieldsTakeWhatTheyCanSayAndTheTreeTheRest) {
  // A field can take a part only if its meaning survives. "ext:pdf ext:doc" asks for both at once,
  // so the second stays in the tree: added to the list it would become an alternative. The phrase
  // "Letter to" stays too, since a Name in "contains" mode holds separate words. "folder:" does
  // both: Folders lets folders be reported, and the tree keeps files out.
  const struct {
    const char* text;
    // Members a row does not name keep their defaults, so comparing whole objects also shows that
    // folding touched no other field.
    Criteria want;
    const char* tree;
  } rows[] = {
      {"big report", {.Name = "big report", .NameMode = "contains"}, ""},
      {"ext:pdf;docx", {.Exts = {"docx", "pdf"}}, ""},
      {"size:1k..2k", {.MinSize = 1024, .MaxSize = 2048}, ""},
      {"size:>10mb", {.MinSize = 10485761}, ""},
      {"size:<=0", {}, "all(size[-1..0])"},
      {"dc:2026-03", {.DateField = "created", .From = "2026-03-01", .To = "2026-03-31"}, ""},
      {"file:", {}, ""},
      {"content:\"to do\" invoice", {.Name = "invoice", .NameMode = "contains", .Content = "to do"}, ""},
      {"ext:pdf ext:doc", {.Exts = {"pdf"}}, "all(ext[doc])"},
      {"\"Letter to\"", {}, "all(name[Letter to])"},
      {"invoice|receipt 2024", {.Name = "2024", .NameMode = "contains"}, "all(any(name[invoice] name[receipt]))"},
      {"*.pdf", {}, "all(wild[*.pdf])"},
      {"folder:", {.Folders = true}, "all(folder)"},
      {"!file:", {.Folders = true}, "all(not(file))"},
      {"!folder: x|y", {}, "all(not(folder) any(name[x] name[y]))"},
      {"file: folder:|x", {.Folders = true}, "all(any(folder name[x]) file)"},
  };
  for (const auto& row : rows) {
    Criteria c;
    // Writes into `c` and returns what is left over, so both have to be checked.
    const FoldedQuery folded = foldQuery(parseQuery(row.text, kToday), c);
    ASSERT_FALSE(folded.error) << row.text;
    EXPECT_EQ(c, row.want) << row.text;
    EXPECT_EQ(folded.tree ? describe(*folded.tree) : "", row.tree) << row.text;
  }
}

TEST(QueryFold, FieldsAlreadySetKeepTheirsAndTheQueryJoinsThem) {
  // The request's own values are never overwritten. MinSize and From are taken, so the whole size
  // and date tests go to the tree, even though each sets a limit on the other side too. A word
  // cannot be added to a regex, so "holiday" goes there as well.
  Criteria c{.Name = "^IMG", .NameMode = "regex", .Exts = {"jpg"}, .MinSize = 5, .From = "2020-01-01"};
  const FoldedQuery folded = foldQuery(parseQuery("holiday ext:png size:<9 dm:2021", kToday), c);
  EXPECT_EQ(c, (Criteria{.Name = "^IMG", .NameMode = "regex", .Exts = {"jpg"}, .MinSize = 5, .From = "2020-01-01"}));
  ASSERT_TRUE(folded.tree);
  EXPECT_EQ(describe(*folded.tree), "all(name[holiday] ext[png] size[-1..8] dm[2021-01-01..2021-12-31])");

  // In "contains" mode the query's word can simply be appended, and no tree is left.
  Criteria contains{.Name = "big", .NameMode = "contains"};
  EXPECT_FALSE(foldQuery(parseQuery("report", kToday), contains).tree);
  EXPECT_EQ(contains.Name, "big report");

  Criteria withContent{.Content = "x"};
  const FoldedQuery twice = foldQuery(parseQuery("a content:y", kToday), withContent);
  // Each side is valid alone, so this error can only arise when they are folded together; 2 is
  // where "content:" starts in the query.
  EXPECT_EQ(twice.error, (QueryError{"content: is asked for in the query and in the request; give it once", 2}));
}

// Leaves the date members at their defaults; the rows that use it test names, paths, extensions
// and sizes.
FileInfo fileOf(std::int64_t size) { return {.isRegular = true, .size = size}; }
const FileInfo kFolder{.isDir = true};

// The matcher's whole answer for one entry, as the walk asks it.
bool matches(const Matcher& m, std::string_view name, const FileInfo& info, std::string_view path = {}) {
  // An empty path means the entry sits directly in "/top/", so rows that do not test paths can
  // leave it blank.
  const std::string full = path.empty() ? "/top/" + std::string(name) : std::string(path);
  // All three must agree. After folding, part of a query may sit in the name or size fields, so
  // asking matchQuery alone would miss it.
  return m.matchName(name) && m.matchTypeSizeDate(name, info) && m.matchQuery(name, full, info);
}

TEST(QueryMatch, TreeAndFieldsAnswerEachEntry) {
  // A wildcard has to cover the whole name, so "*.pdf" refuses "a.pdf.bak". "Letter for Bob
  // to.txt" has both words but not the phrase. Several path: words may appear in any order, yet
  // each must be there. A negated size test does not let a folder in: "!size:>1k" is expected to
  // refuse kFolder.
  const struct {
    const char* query;
    bool matchCase;
    const char* name;
    FileInfo info;
    const char* path;
    bool want;
  } rows[] = {
      {"invoice|receipt", false, "Receipt.pdf", fileOf(1), "", true},
      {"invoice|receipt", false, "bill.pdf", fileOf(1), "", false},
      {"invoice !2024", false, "invoice-2023.pdf", fileOf(1), "", true},
      {"invoice !2024", false, "invoice-2024.pdf", fileOf(1), "", false},
      {"\"letter to\"", false, "Letter to Bob.txt", fileOf(1), "", true},
      {"\"letter to\"", false, "Letter for Bob to.txt", fileOf(1), "", false},
      {"\"letter to\"", true, "Letter to Bob.txt", fileOf(1), "", false},
      {"*.pdf", false, "A.PDF", fileOf(1), "", true},
      {"*.pdf", false, "a.pdf.bak", fileOf(1), "", false},
      {"*.pdf", true, "A.PDF", fileOf(1), "", false},
      {"path:projects", false, "notes.txt", fileOf(1), "/home/u/Projects/notes.txt", true},
      {"path:projects", false, "notes.txt", fileOf(1), "/home/u/notes.txt", false},
      {"path:a path:b", false, "x", fileOf(1), "/b/a/x", true},
      {"path:a path:b", false, "x", fileOf(1), "/a/x", false},
      {"folder:", false, "src", kFolder, "", true},
      {"folder:", false, "src.c", fileOf(1), "", false},
      {"file:", false, "src", kFolder, "", false},
      {"!file:", false, "src", kFolder, "", true},
      {"ext:pdf|folder:", false, "docs", kFolder, "", true},
      {"ext:pdf|folder:", false, "a.pdf", fileOf(1), "", true},
      {"ext:pdf|folder:", false, "a.doc", fileOf(1), "", false},
      {"size:<=0", false, "empty", fileOf(0), "", true},
      {"size:<=0", false, "full", fileOf(1), "", false},
      {"size:>1k|ext:txt", false, "a.txt", fileOf(1), "", true},
      {"size:>1k|ext:txt", false, "a.bin", fileOf(2000), "", true},
      {"size:>1k|ext:txt", false, "a.bin", fileOf(1000), "", false},
      {"!size:>1k", false, "dir", kFolder, "", false},
  };
  for (const auto& row : rows) {
    // Goes through newMatcher with the raw query text, so parsing, folding and matching are tested
    // as one.
    const MatcherOrError built = newMatcher({.MatchCase = row.matchCase, .Query = row.query});
    ASSERT_TRUE(built.matcher) << row.query << ": " << built.error;
    EXPECT_EQ(matches(*built.matcher, row.name, row.info, row.path), row.want) << row.query << " / " << row.name;
  }
}

// Ignoring accents, every kind of word in the tree loses them as the name
// does, whether the word or the name holds them, composed or decomposed;
// with accents kept each finds only its own letters.
TEST(QueryMatch, EveryKindOfWordIgnoresAccentsWhenAsked) {
  const struct {
    const char* kind;
    const char* query;
    bool matchCase;
    const char* name;
    FileInfo info;
    const char* path;
    bool ignoring;  // with "accents": false
    bool kept;      // with accents compared
  } rows[] = {
      {"plain, accented name", "cafe|resume", false, "Caf\u00E9.txt", fileOf(1), "", true, false},
      {"plain, decomposed name", "cafe|resume", false, "Re\u0301sume\u0301.pdf", fileOf(1), "", true, false},
      {"plain, accented word", "r\u00E9sum\u00E9|zzz", false, "RESUME.pdf", fileOf(1), "", true, false},
      {"plain, its own letters", "caf\u00E9|zzz", false, "CAF\u00C9.txt", fileOf(1), "", true, true},
      {"phrase, accented name", "\"cafe noir\"", false, "Caf\u00E9 Noir.txt", fileOf(1), "", true, false},
      {"phrase, accented word, decomposed name", "\"caf\u00E9 noir\"", false, "Cafe\u0301 noir.txt", fileOf(1), "",
       true, false},
      {"phrase, case kept", "\"Cafe\"", true, "Caf\u00E9.txt", fileOf(1), "", true, false},
      {"phrase, case kept, other case", "\"Cafe\"", true, "caf\u00E9.txt", fileOf(1), "", false, false},
      {"wildcard, accented name", "cafe*", false, "Caf\u00E9.txt", fileOf(1), "", true, false},
      {"wildcard, accented word", "CAF\u00C9?.txt", false, "cafe1.txt", fileOf(1), "", true, false},
      {"wildcard, decomposed name", "caf?.txt", false, "Cafe\u0301.txt", fileOf(1), "", true, false},
      {"wildcard, case kept", "Cafe*", true, "caf\u00E9.txt", fileOf(1), "", false, false},
      {"path word, accented folder", "path:ete", false, "notes.txt", fileOf(1), "/home/u/\u00C9t\u00E9/notes.txt",
       true, false},
      {"path word, accented word, decomposed folder", "path:\u00E9t\u00E9", false, "notes.txt", fileOf(1),
       "/home/u/E\u0301te\u0301/notes.txt", true, false},
      {"not, accented name", "!cafe", false, "Caf\u00E9.txt", fileOf(1), "", false, true},
      {"not, accented word", "notes !r\u00E9sum\u00E9", false, "resume notes.txt", fileOf(1), "", false, true},
      {"folder word, accented folder", "folder:ete", false, "\u00C9t\u00E9", kFolder, "", true, false},
  };
  for (const auto& row : rows) {
    // Each row runs in both modes, so a change that loosens one cannot hide behind the other.
    for (const bool accents : {true, false}) {
      const MatcherOrError built = newMatcher({.MatchCase = row.matchCase, .Query = row.query, .Accents = accents});
      ASSERT_TRUE(built.matcher) << row.kind << ": " << built.error;
      EXPECT_EQ(matches(*built.matcher, row.name, row.info, row.path), accents ? row.kept : row.ignoring)
          << row.kind << (accents ? ", accents kept" : ", accents ignored");
    }
  }
}

TEST(QueryMatch, UnreadableQueryFailsTheBuildWithItsPlace) {
  const MatcherOrError built = newMatcher({.Query = "été size:x"});
  EXPECT_FALSE(built.matcher);
  EXPECT_EQ(built.error, "query: size: takes a size such as >10mb, <1g, 1mb..5mb or 300k");
  // Counted in code points, unlike the parser's byte offset: 3 for "été", 1 for the space and 5
  // for "size:" make 9, where the bytes would make 11.
  EXPECT_EQ(built.errorAt, std::optional<size_t>(9));
}

TEST(QueryMatch, WildcardTooLargeForTheEngineIsRefusedNotMatchedAgainstNothing) {
  // "x" alone would be a valid query, but the oversized alternative fails the whole build;
  // dropping it quietly would give results that look complete.
  const MatcherOrError built = newMatcher({.Query = "x|" + std::string(100000, '?')});
  EXPECT_FALSE(built.matcher);
  EXPECT_EQ(built.error, "query: a wildcard is too long for the pattern engine");
}

TEST(QueryMatch, FolderAsksForFoldersButNotInADuplicatesSearch) {
  EXPECT_TRUE(newMatcher({.Query = "folder:"}).matcher->reportsFolders());
  // A duplicates search never reports folders, whatever the query asks.
  EXPECT_FALSE(newMatcher({.Duplicates = true, .Query = "folder:"}).matcher->reportsFolders());
  // "file:" in the query wins over a request that has Folders set, so the walk need not report
  // entries the tree would refuse.
  EXPECT_FALSE(newMatcher({.Folders = true, .Query = "file:"}).matcher->reportsFolders());
}

}  // namespace
