/*
 * Checks a content store that keeps a stamp and a set of grams for each path and kind, and tells a
 * search which files cannot hold a needle. The tests put grams, take a lookup, ask it for a
 * needle's candidates and then ask those whether a file is ruled out. That answer may be true only
 * for a known file with a matching stamp that lacks one of the needle's grams; doubt of any sort
 * must give false. A random run compares the store with a plain map, while other tests damage the
 * saved file, block the disk, hold old snapshots or use several threads.
 */
#include "index/content_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/accent_fold.h"
#include "platform/paths.h"
#include "platform/utf.h"
#include "scratch_dir.h"

using namespace std::string_literals;

namespace {

// A path with the system's separator.
std::string at(std::string_view rel) {
  // Separators are replaced after the prefix is added, so the whole path uses one separator.
  // Folder removal depends on this, as it looks for that character right after the folder's name.
  std::string out = "/home/" + std::string(rel);
  std::replace(out.begin(), out.end(), '/', pathSeparator());
  return out;
}

// The text is ended before the grams are read. The result must be ascending, because expectSame
// passes such lists to std::includes, which needs sorted ranges.
std::vector<Gram> gramsOf(std::string_view text) {
  GramCollector c;
  c.addBytes(text);
  c.endBytes();
  return c.grams();
}

class ContentStoreTest : public ScratchDirTest {
 protected:
  std::string file() const { return (dir_ / "content.bin").string(); }
};

TEST_F(ContentStoreTest, RulesOutOnlyKnownFilesOfTheSameStampThatLackAGram) {
  ContentStore store(file());
  // The stamp is size and then modification time, and need not agree with the text. The last
  // argument is the text's length in bytes, 19 here, which the store adds up in its statistics.
  store.put(at("a.txt"), ContentKind::bytes, {10, 100}, gramsOf("the quick brown fox"), 19);
  store.put(at("b.txt"), ContentKind::bytes, {20, 200}, gramsOf("lazy dogs sleep"), 15);
  store.put(at("doc.docx"), ContentKind::text, {30, 300}, gramsOf("quarterly report"), 16);
  // The same path under another kind is a second entry and does not replace the first: both
  // document rows below expect to be ruled out, so both must still be known.
  store.put(at("doc.docx"), ContentKind::bytes, {30, 300}, gramsOf("PK binary"), 9);
  const auto lookup = store.lookup();
  const auto quick = lookup->candidates("quick", false);
  ASSERT_NE(quick, nullptr);
  // A false in the last column covers two cases: the file has the needle's grams, or the store has
  // no entry for exactly this path, kind and stamp and so cannot vouch for it.
  const struct Row {
    const char* name;
    std::string path;
    ContentStamp stamp;
    ContentKind kind;
    bool ruledOut;
  } rows[] = {
      {"holds the needle", at("a.txt"), {10, 100}, ContentKind::bytes, false},
      {"lacks it", at("b.txt"), {20, 200}, ContentKind::bytes, true},
      {"other size", at("b.txt"), {21, 200}, ContentKind::bytes, false},
      {"other time", at("b.txt"), {20, 201}, ContentKind::bytes, false},
      {"unknown file", at("c.txt"), {20, 200}, ContentKind::bytes, false},
      {"unknown kind", at("b.txt"), {20, 200}, ContentKind::text, false},
      {"a document's text lacks it", at("doc.docx"), {30, 300}, ContentKind::text, true},
      {"a document's bytes lack it", at("doc.docx"), {30, 300}, ContentKind::bytes, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(quick->ruledOut(row.path, row.stamp.size, row.stamp.modifiedMs, row.kind), row.ruledOut) << row.name;
  EXPECT_FALSE(lookup->candidates("report", false)->ruledOut(at("doc.docx"), 30, 300, ContentKind::text));
  EXPECT_EQ(lookup->candidates("qu", false), nullptr) << "too short to narrow";
  EXPECT_EQ(lookup->candidates("quick\nbrown", false), nullptr) << "holds a breaker";
  // The list is descending and holds a duplicate, which gramsOf would not give. Looking for "abc"
  // must still find its gram, or a file that holds it would be skipped.
  store.put(at("unsorted"), ContentKind::bytes, {1, 1}, {gramsOf("xyz")[0], gramsOf("abc")[0], gramsOf("abc")[0]}, 3);
  // The first pass asks before the save and the second after it, so the ordering must hold in
  // memory and in what is written.
  for (const bool saved : {false, true}) {
    if (saved) {
      ASSERT_TRUE(store.save());
    }
    EXPECT_TRUE(store.lookup()->candidates("quick", false)->ruledOut(at("unsorted"), 1, 1, ContentKind::bytes));
    EXPECT_FALSE(store.lookup()->candidates("abc", false)->ruledOut(at("unsorted"), 1, 1, ContentKind::bytes))
        << "grams put out of order are put in order; saved " << saved;
  }
  EXPECT_EQ(store.stampOf(at("a.txt"), ContentKind::bytes), (ContentStamp{10, 100}));
  EXPECT_EQ(store.stampOf(at("a.txt"), ContentKind::text), std::nullopt);
}

TEST_F(ContentStoreTest, ASnapshotStaysAsItWasTaken) {
  ContentStore store(file());
  store.put(at("a"), ContentKind::bytes, {1, 1}, gramsOf("alpha"), 5);
  const auto before = store.lookup();
  store.put(at("a"), ContentKind::bytes, {1, 1}, gramsOf("omega"), 5);
  store.put(at("b"), ContentKind::bytes, {2, 2}, gramsOf("gamma"), 5);
  store.remove(at("a"));
  const auto after = store.lookup();
  // In this snapshot the first file still has the grams of "alpha", so "omega" is ruled out
  // although a later put gave the file that very text.
  EXPECT_TRUE(before->candidates("omega", false)->ruledOut(at("a"), 1, 1, ContentKind::bytes));
  EXPECT_FALSE(before->candidates("alpha", false)->ruledOut(at("a"), 1, 1, ContentKind::bytes));
  // The second file was put after this snapshot was taken. It is unknown here, so it is not ruled
  // out even though its text lacks "alpha".
  EXPECT_FALSE(before->candidates("alpha", false)->ruledOut(at("b"), 2, 2, ContentKind::bytes));
  EXPECT_FALSE(after->candidates("omega", false)->ruledOut(at("a"), 1, 1, ContentKind::bytes)) << "forgotten";
  EXPECT_TRUE(after->candidates("alpha", false)->ruledOut(at("b"), 2, 2, ContentKind::bytes));
}

TEST_F(ContentStoreTest, RemovingBelowAFolderForgetsItsFilesAndNoOtherFolders) {
  ContentStore store(file());
  store.setSpillBytes(1);  // every change its own segment: the removal must hide older ones
  // "p/q" is at once a file and the folder of "p/q/y", and "pq/z" begins with the same letter as
  // the removed folder without lying in it.
  for (const char* rel : {"p/x", "p/q/y", "p/q", "pq/z", "r"})
    store.put(at(rel), ContentKind::bytes, {1, 1}, gramsOf("alpha"), 5);
  store.removeBelow(at("p"));
  // A removal covers only what was put before it, so a new file in the same folder must become
  // known again.
  store.put(at("p/new"), ContentKind::bytes, {1, 1}, gramsOf("alpha"), 5);
  // No file here contains "omega", so being ruled out means the same as being known. That lets one
  // column of the table check both ruledOut and stampOf.
  const auto omega = store.lookup()->candidates("omega", false);
  const struct Row {
    const char* rel;
    bool known;
  } rows[] = {{"p/x", false}, {"p/q/y", false}, {"p/q", false}, {"pq/z", true}, {"r", true}, {"p/new", true}};
  for (const Row& row : rows) {
    EXPECT_EQ(omega->ruledOut(at(row.rel), 1, 1, ContentKind::bytes), row.known) << row.rel;
    EXPECT_EQ(store.stampOf(at(row.rel), ContentKind::bytes).has_value(), row.known) << row.rel;
  }
}

// The model: what the store must say, kept in a map.
struct Model {
  struct File {
    ContentStamp stamp;
    std::vector<Gram> grams;
    std::int64_t textBytes;
  };
  std::map<std::pair<std::string, ContentKind>, File> files;

  void removeBelow(const std::string& folder) {
    const char sep = pathSeparator();
    // Equality is tested first, so a path that passes starts_with is longer than the folder and
    // the index stays in range. For "/home/a" the character at index 7 is the separator in
    // "/home/a/f0" but "b" in "/home/ab/f0", which therefore stays.
    std::erase_if(files, [&](const auto& item) {
      const std::string& p = item.first.first;
      return p == folder || (p.starts_with(folder) && p[folder.size()] == sep);
    });
  }
};

// Compares the store with the model through its listing, its lookup and stampOf. The paths should
// include ones the model lacks, since unknown files must be checked too. A failed ASSERT leaves
// only this function, and the caller goes on.
void expectSame(const ContentStore& store, const Model& model, const std::vector<std::string>& paths,
                const std::vector<std::string>& needles, const std::string& when) {
  SCOPED_TRACE(when);
  std::map<std::pair<std::string, ContentKind>, ContentStamp> listed;
  store.forEach([&](std::string_view path, ContentKind kind, ContentStamp stamp) {
    // Segments may hold older versions of an entry, so the listing must give each path and kind
    // once; emplace reports false for a repeat.
    EXPECT_TRUE(listed.emplace(std::make_pair(std::string(path), kind), stamp).second) << "listed twice: " << path;
  });
  ASSERT_EQ(listed.size(), model.files.size());
  for (const auto& [key, f] : model.files) EXPECT_EQ(listed[key], f.stamp) << key.first;
  const auto lookup = store.lookup();
  for (const std::string& needle : needles) {
    const auto candidates = lookup->candidates(needle, false);
    ASSERT_NE(candidates, nullptr) << needle;
    // The result is dereferenced unchecked, so each needle must be long enough to have grams and
    // hold no breaker. The shortest word used, "eta", has three letters.
    const std::vector<Gram> want = *needleGrams(needle, false);
    for (const std::string& path : paths) {
      for (const ContentKind kind : {ContentKind::bytes, ContentKind::text}) {
        const auto it = model.files.find({path, kind});
        // A file the model lacks has no stamp to ask with. Any value will do, as an unknown file
        // must never be ruled out.
        const ContentStamp stamp = it == model.files.end() ? ContentStamp{7, 7} : it->second.stamp;
        // Expects exactly what the grams can prove: a known file is out if at least one wanted
        // gram is missing. Having them all does not prove that the text holds the needle.
        const bool out = it != model.files.end() &&
                         !std::includes(it->second.grams.begin(), it->second.grams.end(), want.begin(), want.end());
        EXPECT_EQ(candidates->ruledOut(path, stamp.size, stamp.modifiedMs, kind), out)
            << path << " " << static_cast<int>(kind) << " " << needle;
        const std::optional<ContentStamp> got = store.stampOf(path, kind);
        EXPECT_EQ(got.has_value(), it != model.files.end()) << path;
      }
    }
  }
}

// Segments, what they forget and their merging answer as one build of
// what is left would; so does the file once saved and read again.
TEST_F(ContentStoreTest, SegmentsRemovalsAndMergesAnswerAsTheFilesLeft) {
  // The fixed seed repeats the same steps on each run, so a failure can be reproduced. The
  // generator runs on across the spill sizes, which therefore see different sequences.
  std::mt19937 rng(33);
  const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  std::vector<std::string> paths;
  // Nested folders and the pair "a" and "ab" make removals below a folder meet both deeper files
  // and names that merely share a prefix. Five folders of six files give 30 paths, few enough to
  // be replaced often.
  for (const char* folder : {"a", "a/b", "a/b/c", "ab", "d"})
    for (int i = 0; i < 6; ++i) paths.push_back(at(std::string(folder) + "/f" + std::to_string(i)));
  for (const std::size_t spill : {std::size_t{1}, std::size_t{600}, std::size_t{1} << 20}) {
    // Each spill size starts from an empty folder, or the new store would read the file saved in
    // the pass before. The stores of that pass are gone by now, so none still holds the files.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Model model;
    auto store = std::make_unique<ContentStore>(file());
    store->setSpillBytes(spill);
    for (int step = 0; step < 400; ++step) {
      const std::string& path = paths[rng() % paths.size()];
      // Of 100 rolls, 70 put, 15 remove a path, 5 remove a folder, 7 save, and 3 save and reopen.
      const int roll = static_cast<int>(rng() % 100);
      if (roll < 70) {
        std::string text;
        for (int w = 0; w < 3; ++w) text += words[rng() % words.size()] + " ";
        const ContentKind kind = rng() % 4 == 0 ? ContentKind::text : ContentKind::bytes;
        // Only nine stamps are possible, so a path is often put again with an unchanged stamp but
        // other grams, and the newest grams must win.
        const ContentStamp stamp{static_cast<std::int64_t>(rng() % 3), static_cast<std::int64_t>(rng() % 3)};
        const std::vector<Gram> grams = gramsOf(text);
        store->put(path, kind, stamp, grams, static_cast<std::int64_t>(text.size()));
        model.files[{path, kind}] = {stamp, grams, static_cast<std::int64_t>(text.size())};
      } else if (roll < 85) {
        // A removal names only the path and forgets both kinds, so the model erases two keys.
        store->remove(path);
        model.files.erase({path, ContentKind::bytes});
        model.files.erase({path, ContentKind::text});
      } else if (roll < 90) {
        const std::string folder = parentPath(path);
        store->removeBelow(folder);
        model.removeBelow(folder);
      } else if (roll < 97) {
        ASSERT_TRUE(store->save());
      } else {
        ASSERT_TRUE(store->save());
        // The old store must be gone before the file is opened again. Without the reset, the new
        // store would be built while the old one was still alive, as assignment destroys the old
        // object last.
        store.reset();
        store = std::make_unique<ContentStore>(file());
        store->setSpillBytes(spill);
      }
      if (step % 50 == 49)
        expectSame(*store, model, paths, words, "spill " + std::to_string(spill) + " step " + std::to_string(step));
    }
    ASSERT_TRUE(store->save());
    store.reset();
    ContentStore again(file());
    expectSame(again, model, paths, words, "read again, spill " + std::to_string(spill));
    const ContentStore::Stats stats = again.stats();
    // Entries are counted by path and kind, so a path stored as both counts twice. The text bytes
    // below cover only the latest put of each entry, not the ones it replaced.
    EXPECT_EQ(stats.files, static_cast<std::int64_t>(model.files.size()));
    std::int64_t text = 0;
    for (const auto& [key, f] : model.files) text += f.textBytes;
    EXPECT_EQ(stats.textBytes, text);
  }
}

// Random texts with binary noise and documents' paragraphs; needles cut
// from what the walk compares: a file whose text holds the needle is never
// ruled out, in either accent mode, from the delta, from segments and
// from the saved file.
TEST_F(ContentStoreTest, NoFileThatHoldsTheNeedleIsRuledOut) {
  std::mt19937 rng(7);
  // The zero byte needs the string literal suffix, since a plain literal would end at it and add
  // nothing. The lone high bytes are invalid or cut-off UTF-8, and the accented pieces mix
  // composed and decomposed forms.
  const std::vector<std::string> pieces = {"report", " ", "Zürich", "ZURICH", "e\u0301t\u00E9", "東京", "\n", "\0"s,
                                           "\xFF", "\xC3", "ǅ", "ß", "İ", "quux", "Ω", "\t", "naïve"};
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) {
      if (rng() % 4 == 0) {
        text += static_cast<char>(rng() % 256);
      } else {
        text += pieces[rng() % pieces.size()];
      }
    }
    texts.push_back(text);
  }
  for (const std::size_t spill : {std::size_t{2000}, std::size_t{1} << 22}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto store = std::make_unique<ContentStore>(file());
    store->setSpillBytes(spill);
    GramCollector c;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // The collector is reused, so it must be cleared before each text; otherwise grams of
      // earlier texts would stay and make files look as if they held more than they do.
      c.clear();
      c.addBytes(texts[i]);
      c.endBytes();
      store->put(at(std::to_string(i)), ContentKind::bytes, {static_cast<std::int64_t>(i), 0}, c.grams(),
                 c.textBytes());
    }
    // The first phase asks the store that took the puts, the second a store newly opened from the
    // saved file.
    for (int phase = 0; phase < 2; ++phase) {
      const auto lookup = store->lookup();
      int ruledOut = 0;
      for (int k = 0; k < 300; ++k) {
        const std::string& source = texts[rng() % texts.size()];
        const bool ignoreAccents = rng() % 2;
        const std::string compared = toCompared(source, ignoreAccents);
        if (compared.empty()) continue;
        // Both ends of the needle are moved to character starts, so no character is cut. In "東京",
        // six bytes long, a draw of 4 moves back to 3. The end lies at least 3 to 10 bytes further
        // on, and substr stops at the end of the text.
        const std::size_t from = characterStartAtOrBefore(compared, rng() % compared.size());
        const std::string needle = compared.substr(from, characterStartAtOrAfter(compared, from + 3 + rng() % 8) - from);
        const auto candidates = lookup->candidates(needle, ignoreAccents);
        // A needle that is too short or holds a breaker cannot narrow the search, so there is no
        // answer to check.
        if (!candidates) continue;
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const bool holds = toCompared(texts[i], ignoreAccents).find(needle) != std::string::npos;
          // The stamp must be the one given to put, the index and 0. With another one nothing
          // would be ruled out and the assertion below could not fail.
          const bool out = candidates->ruledOut(at(std::to_string(i)), static_cast<std::int64_t>(i), 0,
                                                ContentKind::bytes);
          // Only one direction is an error: ruling out a file that holds the needle loses a match,
          // while keeping one that lacks it merely costs a read.
          ASSERT_FALSE(holds && out) << testing::PrintToString(texts[i]) << " holds "
                                     << testing::PrintToString(needle);
          ruledOut += out;
        }
      }
      // Guards against an index that passes by never ruling anything out. At most 300 needles
      // times 300 texts, 90000 pairs, are asked in each phase.
      EXPECT_GT(ruledOut, 10000) << "the index narrows";
      ASSERT_TRUE(store->save());
      store = std::make_unique<ContentStore>(file());
    }
  }
}

TEST_F(ContentStoreTest, ADamagedFileIsRemovedAndTheStoreStartsEmpty) {
  {
    ContentStore store(file());
    for (int i = 0; i < 50; ++i)
      store.put(at(std::to_string(i)), ContentKind::bytes, {i, i}, gramsOf("text number " + std::to_string(i)), 14);
    // Removals are included so that the saved file comes from a store that has forgotten entries.
    // Removing below "4" takes that path alone, since "40" to "49" have no separator after the 4,
    // which leaves 48 files.
    store.remove(at("3"));
    store.removeBelow(at("4"));
    ASSERT_TRUE(store.save());
  }
  const std::string good = readWhole(file());
  // The undamaged bytes must open, or the refusals below would prove nothing.
  ASSERT_TRUE(ContentFile::open(good));
  // Overwrites eight bytes starting fromEnd bytes before the end, so fromEnd must be at least 8.
  // The string is taken by value, which leaves the good copy intact for the next case.
  const auto lastU64 = [](std::string bytes, std::size_t fromEnd, std::uint64_t value) {
    std::memcpy(bytes.data() + bytes.size() - fromEnd, &value, 8);
    return bytes;
  };
  std::vector<std::pair<std::string, std::string>> bad = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 1)},
      {"half", good.substr(0, good.size() / 2)},
      {"longer", good + "x"},
      {"foreign", std::string(good.size(), 'x')},
  };
  for (std::size_t i = 0; i < good.size(); i += 7) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
    bad.push_back({"flipped byte " + std::to_string(i), flipped});
  }
  // Damage behind resealed checksums reaches the structural checks: counts
  // and sizes in the trailer, and the body's bytes.
  for (const std::size_t field : {16 + 8 * 8, 16 + 7 * 8, 16 + 6 * 8, 16 + 5 * 8 + 4, 16 + 4 * 8})
    for (const std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0xFFFFFFFF}, UINT64_MAX / 2})
      bad.push_back({"trailer field " + std::to_string(field) + " = " + std::to_string(value),
                     resealContentFile(lastU64(good, field, value))});
  // Adding 200 on the left avoids the wrap-around that subtracting from a smaller unsigned size
  // would cause.
  for (std::size_t i = 0; i + 200 < good.size(); i += 3) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x81);
    bad.push_back({"resealed flip " + std::to_string(i), resealContentFile(flipped)});
  }
  int accepted = 0;
  for (const auto& [name, bytes] : bad) {
    // The name's prefix decides how a case is judged, so renaming a case can change what is
    // asserted. "truncated" does not begin with "trailer" and must be refused outright.
    if (name.starts_with("resealed") || name.starts_with("trailer")) {
      // A resealed change may leave a well-formed file (a stamp's byte);
      // what is taken must still read without going astray.
      if (const std::optional<ContentFile> f = ContentFile::open(bytes)) {
        ++accepted;
        // Results are ignored: the point is that each entry can be read and looked up without
        // leaving the buffer, whatever the changed bytes say.
        for (std::uint32_t e = 0; e < f->entryCount(); ++e) f->find(f->entry(e).path, f->entry(e).type, 0);
      }
      continue;
    }
    EXPECT_FALSE(ContentFile::open(bytes)) << name;
  }
  // Keeps the structural checks from becoming so lax that most damaged files open.
  EXPECT_LT(accepted, static_cast<int>(bad.size()) / 2);
  for (const char* name : {"truncated", "foreign"}) {
    const std::string& bytes = std::find_if(bad.begin(), bad.end(), [&](const auto& b) { return b.first == name; })->second;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the store opens the file.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    ContentStore store(file());
    EXPECT_FALSE(std::filesystem::exists(file())) << name;
    EXPECT_EQ(store.stats().files, 0) << name;
    EXPECT_EQ(store.stampOf(at("1"), ContentKind::bytes), std::nullopt) << name;
  }
}

// On Windows a file that a search still maps cannot be replaced: the save
// then waits for the next one, or for the store's end, and loses nothing.
TEST_F(ContentStoreTest, ASaveWhileASearchHoldsTheOldFileIsCompletedLater) {
  {
    ContentStore store(file());
    store.put(at("a"), ContentKind::bytes, {1, 1}, gramsOf("alpha"), 5);
    ASSERT_TRUE(store.save());
    auto held = store.lookup();
    store.put(at("b"), ContentKind::bytes, {2, 2}, gramsOf("beta"), 4);
    // The result is left unchecked because it depends on the platform while the snapshot is held.
    // Once the snapshot is released, the next save must succeed.
    store.save();
    EXPECT_TRUE(held->candidates("beta", false)->ruledOut(at("a"), 1, 1, ContentKind::bytes)) << "the snapshot reads on";
    held.reset();
    EXPECT_TRUE(store.save());
    store.put(at("c"), ContentKind::bytes, {3, 3}, gramsOf("gamma"), 5);
    held = store.lookup();
    // Again unchecked. The snapshot was declared after the store, so it is destroyed first at the
    // end of this block, and the store's destructor can then finish a save that had to wait.
    store.save();
  }
  ContentStore again(file());
  for (const char* rel : {"a", "b", "c"})
    EXPECT_TRUE(again.stampOf(at(rel), ContentKind::bytes).has_value()) << rel;
}

// A source whose grams fail part way (memory running out while a merge
// makes its lists) fails the write with its reason, whether the writer has
// taken batches already or not; the program goes on.
TEST_F(ContentStoreTest, AFailingSourceFailsTheWrite) {
  std::vector<std::uint32_t> everyEntry(1000);
  std::iota(everyEntry.begin(), everyEntry.end(), 0);
  // With 0 the source throws before giving a gram; with 200 it has already handed over 200 times
  // 1000 entry numbers. Both must come back as a failed status and not as an exception.
  for (const int failAfter : {0, 200}) {
    const std::string path = file() + std::to_string(failAfter);
    ContentFileSource source;
    source.entries = 1000;
    source.forEachEntry = [](const std::function<void(const ContentEntry&)>& visit) {
      for (int i = 0; i < 1000; ++i) visit(ContentEntry{"/f" + std::to_string(i), EntryType::bytes, {}, 0});
    };
    source.forEachGram = [&](const std::function<void(Gram, const std::vector<std::uint32_t>&)>& visit) {
      // Each gram names every entry: 200 of them fill a few batches.
      for (Gram g = 0; static_cast<int>(g) < failAfter; ++g) visit(g, everyEntry);
      throw std::runtime_error("out of room");
    };
    const FileStatus status = writeContentFile(path, source);
    EXPECT_FALSE(status.ok()) << failAfter;
    EXPECT_NE(status.error.find("out of room"), std::string::npos) << failAfter << ": " << status.error;
  }
}

// A disk that takes no segment (here: a file where the segments' folder
// goes) keeps the delta that failed in memory and takes no more puts, so
// memory stays bounded; what was left out reads as unknown. A save once
// there is room again writes everything and puts are taken again.
TEST_F(ContentStoreTest, ADiskWithoutRoomLeavesPutsOutUntilASaveWritesEverything) {
  ContentStore store(file());
  store.setSpillBytes(4096);
  const std::string parts = file() + ".parts";
  { std::ofstream(parts) << "in the way"; }
  for (int i = 0; i < 2000; ++i)
    store.put(at(std::to_string(i)), ContentKind::bytes, {i, 1}, gramsOf("file number " + std::to_string(i)), 16);
  // Taken once the 2000 puts have gone far past the limit of 4096 bytes and a spill has failed.
  // The next 2000 must leave this figure exactly as it is.
  const std::int64_t held = store.stats().residentBytes;
  for (int i = 2000; i < 4000; ++i)
    store.put(at(std::to_string(i)), ContentKind::bytes, {i, 1}, gramsOf("file number " + std::to_string(i)), 16);
  EXPECT_EQ(store.stats().residentBytes, held) << "the puts after the failed spill were left out";
  EXPECT_FALSE(store.stampOf(at("3999"), ContentKind::bytes));
  EXPECT_TRUE(store.stampOf(at("0"), ContentKind::bytes)) << "what the failed spill held is still known";
  const auto candidates = store.lookup()->candidates("number 3999", false);
  // The file's text does hold the needle, but its put was left out. It must read as unknown, or
  // the search would miss it.
  EXPECT_FALSE(candidates->ruledOut(at("3999"), 3999, 1, ContentKind::bytes));
  EXPECT_FALSE(store.save());

  std::filesystem::remove(parts);
  ASSERT_TRUE(store.save());
  store.put(at("new"), ContentKind::bytes, {1, 1}, gramsOf("a new file"), 10);
  EXPECT_TRUE(store.stampOf(at("new"), ContentKind::bytes));
}

// Puts, removals and saves on several threads while searches read
// snapshots: run under ThreadSanitizer by the checked build.
TEST_F(ContentStoreTest, ChangesAndSearchesOnManyThreads) {
  ContentStore store(file());
  store.setSpillBytes(4096);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop changes it while the threads run;
    // the store is shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each thread writes only below its own number, so no two writers touch the same path and
        // the final state is predictable. Its 300 steps go round 50 paths six times.
        const std::string path = at(std::to_string(t) + "/" + std::to_string(i % 50));
        store.put(path, ContentKind::bytes, {i, t}, gramsOf("thread " + std::to_string(t) + " item " + std::to_string(i)),
                  20);
        if (i % 17 == 0) store.remove(path);
        if (i % 101 == 0) store.save();
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 200; ++i) {
      const auto candidates = store.lookup()->candidates("item 1", false);
      // The answer is ignored, since it depends on timing; the call is there to read a snapshot
      // while other threads change the store.
      candidates->ruledOut(at("1/1"), 1, 1, ContentKind::bytes);
      store.stats();
    }
  });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(store.save());
  // Four threads with 50 paths give at most 200. In the last round, steps 255, 272 and 289 are
  // multiples of 17 and remove their paths, so fewer remain.
  EXPECT_LE(store.stats().files, 200);
  // Path 49 is last put at step 299, which is not a multiple of 17, so no removal follows and the
  // stamp is that step and thread 2.
  EXPECT_EQ(store.stampOf(at("2/49"), ContentKind::bytes), (ContentStamp{299, 2}));
}

}  // namespace
