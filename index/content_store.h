// The content index: for every file that a content search would read in
// the indexed places, the grams of its text (index/content_grams.h), keyed
// by the file's path, kind and listed stamp, kept in one file beside
// index.bin that is read where it lies (mapped) and answers which files
// cannot hold a needle (search/content_lookup.h).
//
// What is put goes into a delta in memory; a large delta is spilled into
// a segment file on disk, and segments are merged, so that memory stays
// bounded however many files are indexed. save() merges everything into
// the one file, written whole beside it and then put in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/content_file.h"
#include "index/content_grams.h"
#include "search/content_lookup.h"

class ContentStore {
 public:
  // The content index in the file at `path` (beside index.bin); a missing,
  // damaged or foreign file is discarded (removed) and the store starts
  // empty: never trusted. Segment files left beside it by an earlier run
  // are removed too.
  explicit ContentStore(std::string path);
  ~ContentStore();
  ContentStore(const ContentStore&) = delete;
  ContentStore& operator=(const ContentStore&) = delete;

  // The stamp recorded for path+kind; nullopt when unknown. Any thread.
  std::optional<ContentStamp> stampOf(std::string_view path, ContentKind kind) const;

  // Records (replacing any older entry) the file's grams (ascending and
  // distinct as GramCollector::grams() gives them; others are put in order
  // first), and the bytes of text they were taken from. Any thread; cheap (goes into the delta, which a
  // put that fills it spills to disk first).
  void put(std::string_view path, ContentKind kind, ContentStamp stamp, const std::vector<Gram>& grams,
           std::int64_t textBytes);

  // Forgets path (both kinds), or every file below a folder (the folder
  // itself too; an empty folder names none). Any thread.
  void remove(std::string_view path);
  void removeBelow(std::string_view folder);

  // Every path+kind known, with its stamp, for reconciling with the tree;
  // streamed from a snapshot (no copy of all paths in memory), so the
  // callback may call the store's other members.
  void forEach(const std::function<void(std::string_view path, ContentKind, ContentStamp)>& visit) const;

  // A snapshot for searches, reflecting every put/remove made before the
  // call. Cheap; it keeps the files it reads mapped for as long as it lives.
  std::shared_ptr<const ContentLookup> lookup() const;

  // Writes everything to the file (merging the segments and the delta into
  // one file, written beside it and renamed into place, never
  // half-written); true when the file then holds everything. Called by the
  // indexer when changes settle and at exit. Any thread; saves run one at
  // a time, and puts go on meanwhile.
  bool save();

  // Its figures, cheaply (a look at each segment, none at the entries):
  // the path+kind entries known and the text they cover are exact once
  // saved with nothing put since; meanwhile a file put again after a
  // spill or a save counts once for each segment that holds it.
  struct Stats {
    std::int64_t files = 0;          // path+kind entries known
    std::int64_t textBytes = 0;      // the text they cover
    std::int64_t diskBytes = 0;      // the file and the segments
    std::int64_t residentBytes = 0;  // held in memory besides the mappings
  };
  Stats stats() const;

  // Spilling the delta at this many bytes of grams keeps the store's own
  // memory within its bound; a test makes it small to exercise segments.
  void setSpillBytes(std::size_t bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
