// The content index against the walk of the disk: a quick index with its
// content part over a scratch place, notices handed over by the test, must
// find for every text of a table exactly the files that a walk with no
// index finds, after building and after seeded batches of random changes
// (SK_INDEX_SEED replays one). Also run under ThreadSanitizer and Wine.
#include "index/content_indexer.h"

#include <cstdlib>
#include <functional>
#include <random>

#include "tests/unit/office_documents.h"
#include "tests/unit/pdf_documents.h"
#include "tests/unit/quick_index_fixture.h"

namespace quick_index_test {
namespace {

// What the walk reads at a time: a match across two reads must be found.
constexpr size_t kRead = 256 * 1024;

// Words of the texts: common ones, a rare one, accents (one decomposed),
// CJK, a tab; and what breaks runs: line ends, NUL.
const std::vector<std::string> kWords = {"the",   "and",      "report",       "Quarterly", "zebra",
                                         "Ärger", "Réunion",  "Re\xCC\x81union", "日本語",  "tab\there",
                                         "line\r\nbreak", "ÉCOLE", "needle"};

struct Query {
  const char* name;
  std::string content;
  bool docs = false;
  bool ignoreAccents = false;
  bool narrows = true;  // the index can rule files out for it
};

const std::vector<Query> kQueries = {
    {"rare word", "quetzalcoatl"},
    {"common word", "the"},
    {"two words", "the report"},
    {"shorter than a gram", "ne", false, false, false},
    {"accents kept", "ärger"},
    {"accents kept, decomposed", "re\xCC\x81union"},
    {"accents ignored", "reunion", false, true},
    {"accents ignored, capital", "ecole", false, true},
    {"CJK", "日本"},
    {"tab inside", "tab\there"},
    {"across a line end", "line\nbreak", false, false, false},
    {"across two reads", "boundaryword"},
    {"in a document", "needle", true},
    {"in a document, accents ignored", "arger", true, true},
    {"a document's bytes without docs", "word/document"},
};

class ContentIndexerTest : public QuickIndexTest {
 protected:
  void SetUp() override {
    QuickIndexTest::SetUp();
    place_ = dir_ / "place";
    outside_ = dir_ / "outside";
    fs::create_directories(place_);
    fs::create_directories(outside_);
    fs::create_directories(dir_ / "config");
    root_ = place_.string();
    const char* replay = std::getenv("SK_INDEX_SEED");
    seed_ = replay ? static_cast<unsigned>(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
    random_.seed(seed_);
  }

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
  template <class T>
  const T& pick(const std::vector<T>& list) {
    return list[below(list.size())];
  }

  std::string words(size_t count, const char* between = " ") {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      if (i) out += between;
      out += below(25) == 0 ? std::string("quetzalcoatl") : pick(kWords);
    }
    return out;
  }

  std::string binary() {
    std::string bytes(below(3000), '\0');
    for (char& b : bytes) b = static_cast<char>(below(256));
    return bytes + '\0' + pick(kWords) + '\xff' + bytes.substr(0, 100);
  }

  // A document's words, without what would break its XML or a PDF string.
  std::string plainWords(size_t count) {
    std::string text = words(count);
    for (char& c : text)
      if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return text;
  }

  // A new file of one of the kinds in the folder, with a time of its own:
  // two versions of a file written within one millisecond would look alike.
  fs::path addFile(const fs::path& folder) {
    const fs::path base = folder / ("f" + std::to_string(++made_));
    const size_t kind = below(10);
    fs::path path;
    if (kind == 0) {
      path = base.string() + ".docx";
      EXPECT_TRUE(writeZip(path.string(), wordDocument(plainWords(5))));
    } else if (kind == 1) {
      path = base.string() + ".pdf";
      std::ofstream(path, std::ios::binary) << pdfOf({linesAt(72, {plainWords(4), plainWords(3)})});
    } else if (kind == 2) {
      path = base.string() + ".bin";
      std::ofstream(path, std::ios::binary) << binary();
    } else {
      path = base.string() + ".txt";
      std::ofstream(path, std::ios::binary) << words(1 + below(30), below(2) ? " " : "\n");
    }
    stamp(path);
    return path;
  }

  void stamp(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1 + below(20000)));
  }

  fs::path addFolder(const fs::path& parent, int depth) {
    const fs::path folder = parent / ("d" + std::to_string(++made_));
    fs::create_directories(folder);
    for (size_t i = 0, n = 1 + below(4); i < n; ++i) addFile(folder);
    if (depth > 0)
      for (size_t i = 0, n = below(3); i < n; ++i) addFolder(folder, depth - 1);
    return folder;
  }

  void noticeFor(const fs::path& folder) {
    std::lock_guard lock(feed_->mu);
    feed_->queued.push_back({fs::path(folder).make_preferred().string(), FolderChange::What::entries});
    feed_->cond.notify_all();
  }

  // On Windows a folder that the index is listing at that moment refuses
  // to go, or to move, for a moment: the change is tried again, as a
  // person would.
  static void patiently(const std::function<void()>& step) {
    for (int tries = 1;; ++tries) {
      try {
        step();
        return;
      } catch (const fs::filesystem_error&) {
        if (tries == 250) throw;
        std::this_thread::sleep_for(20ms);
      }
    }
  }

  // One random change, told to the index as the system would tell it.
  std::string change() {
    std::vector<fs::path> folders{place_}, files;
    for (const auto& entry : fs::recursive_directory_iterator(place_))
      (entry.is_directory() ? folders : files).push_back(entry.path());
    const fs::path folder = pick(folders);
    const fs::path file = files.empty() ? fs::path() : pick(files);
    const bool text = !file.empty() && file.extension() == ".txt";
    switch (below(11)) {
      case 0:
        noticeFor(addFile(folder).parent_path());
        return "create file";
      case 1: {
        // The index may list the new folders while they are being filled
        // (a notice before this one can have it list their parent): the
        // system then tells of what was added to each after its watch.
        const fs::path made = addFolder(folder, 1);
        noticeFor(folder);
        noticeFor(made);
        for (const auto& entry : fs::recursive_directory_iterator(made))
          if (entry.is_directory()) noticeFor(entry.path());
        return "create folder";
      }
      case 2:
        if (!text) return "nothing";
        std::ofstream(file, std::ios::binary) << words(1 + below(20));
        stamp(file);
        noticeFor(file.parent_path());
        return "rewrite file";
      case 3:
        if (!text) return "nothing";
        std::ofstream(file, std::ios::binary | std::ios::app) << " " << words(3);
        noticeFor(file.parent_path());
        return "append";
      case 4:
        if (file.empty()) return "nothing";
        fs::resize_file(file, below(20));
        noticeFor(file.parent_path());
        return "truncate";
      case 5:
        if (file.empty()) return "nothing";
        fs::rename(file, file.parent_path() / ("r" + std::to_string(++made_) + file.extension().string()));
        noticeFor(file.parent_path());
        return "rename file";
      case 6:
        if (file.empty()) return "nothing";
        fs::remove(file);
        noticeFor(file.parent_path());
        return "delete file";
      case 7:
        if (file.empty()) return "nothing";
        fs::rename(file, outside_ / file.filename());
        noticeFor(file.parent_path());
        return "move file out of the place";
      case 8: {
        const fs::path made = addFile(outside_);
        fs::rename(made, folder / made.filename());
        noticeFor(folder);
        return "move file into the place";
      }
      case 9: {
        if (folders.size() < 2) return "nothing";
        const fs::path gone = folders[1 + below(folders.size() - 1)];
        patiently([&] { fs::remove_all(gone); });
        noticeFor(gone.parent_path());
        return "delete folder";
      }
      default: {
        const fs::path from = pick(folders);
        if (from == place_ || folder.string().starts_with(from.string())) return "nothing";
        const fs::path to = folder / ("m" + std::to_string(++made_));
        patiently([&] { fs::rename(from, to); });
        noticeFor(from.parent_path());
        noticeFor(folder);
        return "move folder";
      }
    }
  }

  void waitContentReady(QuickIndex& index, ContentIndexer& content) {
    for (int i = 0; i < 3000; ++i) {
      const IndexStatus trees = index.status();
      const ContentIndexStatus s = content.status();
      if (trees.state == "ready" && trees.pending == 0 && s.state == "ready" && s.pending == 0) return;
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "the content index never became ready (seed " << seed_ << ")";
  }

  // Every query of the table, from the index with its content part and by
  // a walk of the disk.
  void expectSameAsWalk(QuickIndex& index, ContentIndexer& content, const std::string& after) {
    waitContentReady(index, content);
    const std::optional<IndexedFolders> indexed = index.foldersFor({root_});
    ASSERT_TRUE(indexed) << "the index does not answer";
    const std::shared_ptr<const ContentLookup> lookup = content.lookup();
    ASSERT_TRUE(lookup);
    for (const Query& q : kQueries) {
      SCOPED_TRACE(std::string(q.name) + " after " + after + " (seed " + std::to_string(seed_) + ")");
      Criteria c = all();
      c.Folders = false;
      c.Content = q.content;
      c.Docs = q.docs;
      c.Accents = !q.ignoreAccents;
      EXPECT_EQ(hits(c, *indexed->folders, lookup.get()), hits(c, diskFolders()));
      EXPECT_EQ(lookup->candidates(q.content, q.ignoreAccents) != nullptr, q.narrows);
    }
  }

  fs::path place_, outside_;
  unsigned seed_ = 0;
  std::mt19937 random_;
  int made_ = 0;
};

TEST_F(ContentIndexerTest, FindsAsTheWalkAfterBuildingAndAfterRandomChanges) {
  for (int i = 0; i < 4; ++i) addFolder(place_, 2);
  for (int i = 0; i < 6; ++i) addFile(place_);
  std::ofstream(place_ / "long.txt", std::ios::binary)
      << std::string(kRead - 5, 'x') << "boundaryword" << std::string(1000, 'y');
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  ContentIndexer content(index, (dir_ / "config" / "index-content.bin").string());
  content.setEnabled(true);
  expectSameAsWalk(index, content, "building");
  std::int64_t onDisk = 0;
  for (const auto& entry : fs::recursive_directory_iterator(place_)) onDisk += entry.is_regular_file() ? 1 : 0;
  EXPECT_GE(content.status().files, onDisk) << "every file is indexed (a document twice: its bytes and its text)";

  // The index rules files out: the rare word is in few of them.
  const std::optional<IndexedFolders> indexed = index.foldersFor({root_});
  ASSERT_TRUE(indexed);
  const auto rare = content.lookup()->candidates("quetzalcoatl", false);
  ASSERT_TRUE(rare);
  const std::string longFile = (place_ / "long.txt").make_preferred().string();
  FileInfo listed;
  ASSERT_TRUE(pathEntryInfo(longFile, listed));
  EXPECT_TRUE(rare->ruledOut(longFile, listed.size, listed.modifiedMs, ContentKind::bytes));

  for (int batch = 0; batch < 5; ++batch) {
    std::string made;
    for (int i = 0; i < 10; ++i) made += change() + ", ";
    expectSameAsWalk(index, content, "batch " + std::to_string(batch) + ": " + made);
  }
}

// A change in one folder has the indexer compare that folder's files, not
// every file of the place; when the quick index let changes go (here it
// keeps too few for one notice), the place is gone through whole.
TEST_F(ContentIndexerTest, AChangeIsFollowedInItsFolderAndChangesLetGoInEveryFile) {
  for (const char* name : {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11"}) {
    fs::create_directories(place_ / name);
    for (int j = 0; j < 5; ++j) addFile(place_ / name);
  }
  // Whether the index holds the file as it is now: only then can it rule
  // it out for a text it lacks.
  const auto holds = [&](const ContentIndexer& content, const fs::path& file) {
    FileInfo listed;
    const auto candidates = content.lookup()->candidates("absent from every text", false);
    return pathEntryInfo(file.string(), listed) && candidates &&
           candidates->ruledOut(file.string(), listed.size, listed.modifiedMs, ContentKind::bytes);
  };
  for (const size_t kept : {kKeptTreeChanges, size_t(1)}) {
    SCOPED_TRACE("keeping " + std::to_string(kept));
    QuickIndex index(std::make_unique<HandFeed>(feed_), "", std::chrono::minutes(1), kept);
    index.setPlaces({root_});
    fs::path file = dir_ / "config" / "index-content";
    file += std::to_string(kept);
    ContentIndexer content(index, file.string());
    content.setEnabled(true);
    waitContentReady(index, content);
    const ContentIndexer::PassCounts built = content.passCounts();
    EXPECT_EQ(built.wholeWalks, 1);
    EXPECT_GE(built.filesCompared, 60);

    const fs::path rewritten = (place_ / "d3" / "changed.txt").make_preferred();
    std::ofstream(rewritten, std::ios::binary) << words(8) << " " << kept;
    stamp(rewritten);
    noticeFor(rewritten.parent_path());
    ASSERT_TRUE(index.foldersFor({root_})) << "the notice is applied";
    waitContentReady(index, content);
    EXPECT_TRUE(holds(content, rewritten));
    const ContentIndexer::PassCounts after = content.passCounts();
    if (kept == 1) {
      EXPECT_EQ(after.wholeWalks, built.wholeWalks + 1) << "changes let go have every file gone through";
    } else {
      EXPECT_EQ(after.wholeWalks, built.wholeWalks);
      // The folder's files, and the place's own (none): not the others'.
      EXPECT_LE(after.filesCompared - built.filesCompared, 6 * (after.passes - built.passes));
    }
    fs::remove(rewritten);
  }
}

// While a folder of the place cannot be watched, the place cannot be
// walked; a change elsewhere in it then waits, and is followed in its own
// folder once the place can be walked again, not by going through it whole.
TEST_F(ContentIndexerTest, AChangeWhileThePlaceCannotBeWalkedIsFollowedOnceItCan) {
  for (const char* name : {"d0", "d1", "d2", "d3"}) {
    fs::create_directories(place_ / name);
    for (int j = 0; j < 5; ++j) addFile(place_ / name);
  }
  QuickIndex index(std::make_unique<HandFeed>(feed_), "", 100ms);
  index.setPlaces({root_});
  ContentIndexer content(index, (dir_ / "config" / "index-content.bin").string());
  content.setEnabled(true);
  waitContentReady(index, content);
  const ContentIndexer::PassCounts built = content.passCounts();

  const std::string refused = (place_ / "d1").make_preferred().string();
  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable.insert(refused);
    feed_->queued.push_back({refused, FolderChange::What::everything});
    feed_->cond.notify_all();
  }
  // Its rescan done (the place answers for its other folders meanwhile).
  const std::string other = (place_ / "d3").make_preferred().string();
  const auto settled = [&] { return index.status().pending == 0 && index.foldersFor({other}); };
  for (int i = 0; i < 500 && (index.foldersFor({root_}) || !settled()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(index.foldersFor({root_})) << "the folder that cannot be watched is not answered from";
  const fs::path rewritten = (place_ / "d3" / "changed.txt").make_preferred();
  std::ofstream(rewritten, std::ios::binary) << words(8);
  stamp(rewritten);
  noticeFor(rewritten.parent_path());
  for (int i = 0; i < 500 && !settled(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(settled()) << "the notice is applied";
  const std::int64_t passes = content.passCounts().passes;
  for (int i = 0; i < 500 && content.passCounts().passes < passes + 2; ++i) std::this_thread::sleep_for(10ms);

  {
    std::lock_guard lock(feed_->mu);
    feed_->unwatchable.clear();
  }
  expectSameAsWalk(index, content, "a change while a folder could not be watched");
  EXPECT_EQ(content.passCounts().wholeWalks, built.wholeWalks);
}

TEST_F(ContentIndexerTest, ADroppedPlaceIsForgottenAndTurningItOffRemovesTheFile) {
  addFolder(place_, 1);
  const std::string known = addFile(place_).make_preferred().string();
  FileInfo listed;
  ASSERT_TRUE(pathEntryInfo(known, listed));
  // Whether the content index holds the file: only then can it rule it out.
  const auto holds = [&](const ContentIndexer& content) {
    const auto candidates = content.lookup()->candidates("absent from every text", false);
    return candidates && candidates->ruledOut(known, listed.size, listed.modifiedMs, ContentKind::bytes);
  };
  QuickIndex index(std::make_unique<HandFeed>(feed_), "");
  index.setPlaces({root_});
  const fs::path file = dir_ / "config" / "index-content.bin";
  ContentIndexer content(index, file.string());
  EXPECT_EQ(content.status().state, "off");
  EXPECT_FALSE(content.lookup());
  content.setEnabled(true);
  waitContentReady(index, content);
  EXPECT_GT(content.status().files, 0);
  EXPECT_TRUE(holds(content));
  EXPECT_TRUE(content.save());
  EXPECT_TRUE(fs::exists(file));

  index.setPlaces({(dir_ / "outside").string()});
  waitContentReady(index, content);
  EXPECT_FALSE(holds(content)) << "the files of a place dropped are forgotten";

  content.setEnabled(false);
  for (int i = 0; i < 3000 && fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(content.lookup());
  EXPECT_EQ(content.status().state, "off");
}

}  // namespace
}  // namespace quick_index_test
