// Keeping the quick index across runs in its file (index/index_file.h is
// the format): read once as the index starts, written again a little
// after changes settle, when asked (the command line, the end of the
// process), and never by two writers at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "index/index_file.h"

// The index's trees as of one version, taken together so that a save
// holds exactly that version.
struct IndexContent {
  std::vector<SavedPlace> places;                   // the places that have a tree
  std::uint64_t version = 0;                        // counts the changes that call for a save
  std::chrono::steady_clock::time_point changedAt;  // of the last such change
};

class IndexStore {
 public:
  // Keeps the index in the file at `path`; nothing at all when `path` is
  // empty. `content` gives the index's current content; it is called by
  // the thread that saves, holding the store's lock, and must not call
  // back into the store.
  IndexStore(std::string path, std::function<IndexContent()> content);

  // The folder that holds the file. Every save changes its entries and
  // its record in its parent, so a change to those alone calls for no
  // save of its own; readers of the file list those two folders
  // themselves instead of trusting the file.
  std::string folder() const;

  // The places the file holds; empty when there is no file, or when it is
  // not wholly a file of ours (see SavedIndexFile::open; the next save
  // replaces it).
  std::vector<SavedPlace> load() const;

  // Writes the content when its version is not the one last written. True
  // when the file then holds it; false also when it would be larger than
  // kMaxIndexFileBytes. Any thread; blocks behind a save already
  // under way, and for as long as the writing takes.
  bool save();

  // save(), but only once changes have paused a while, and not more often
  // than every few seconds: a busy disk would otherwise have the file
  // rewritten all the time. Meant to be called often, from one thread;
  // returns at once while another save is under way.
  void saveWhenSettled();

 private:
  // Writes `content` unless it is the version last written; writeMu_ held.
  bool write(const IndexContent& content);

  const std::string path_;
  const std::function<IndexContent()> content_;
  std::mutex writeMu_;  // held for each save; guards the two below
  std::uint64_t savedVersion_ = 0;
  std::chrono::steady_clock::time_point lastSave_;
};
