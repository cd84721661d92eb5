// Change notifications for the folders kept in the quick index. They name
// folders, not single entries: whoever keeps a copy of a folder lists it
// again when it is reported, which is simple to get right and costs one
// listing per changed folder. Linux watches each folder on its own
// (inotify); Windows watches each place's whole tree (ReadDirectoryChangesW).
// A file system mounted on a folder or taken away from it sends no notice
// of its own: Linux compares its mount table after each change of it and
// reports such a folder at or below a place `everything`, and a place
// below it too. On Windows a volume mounted in a folder is a reparse
// point, which the walk never enters, and setting it changes the folder's
// attributes, which the tree's watch reports.
//
// Threads: one thread waits; watchPlace, forgetPlace, watchFolder and wake
// may be called from any other thread meanwhile. Paths are cleaned
// (cleanPath) before use, and reported in that form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dirlist.h"

struct FolderChange {
  enum class What : std::uint8_t {
    // The folder's own entries changed (added, removed, renamed, size,
    // times, attributes). A folder whose own permissions changed is
    // reported as well, being what it lets be read; Windows, whose notices
    // do not tell a folder from a file, names each entry whose information
    // changed (its permissions, attributes, times) itself, which for a file
    // stands for its folder.
    entries,
    everything,  // notices were lost: the folder and everything below it may have changed
  };
  std::string folder;  // native path, as given to watchPlace or watchFolder or below them (see entries)
  What what = What::entries;
};

// What watchFolder did.
enum class WatchStart : std::uint8_t {
  refused,  // not watched: the caller cannot trust its copy of the folder
  kept,     // already watched
  // Watched from now on. Changes made to the folder before now were not
  // reported, so what was read about it before (its record in its parent)
  // may be out of date.
  began,
};

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching a place. Windows watches its whole tree from here on;
  // Linux only the folder itself (see watchFolder). False with the reason
  // in `error` when it cannot be watched. When the place's own folder goes
  // away (deleted, moved, its drive removed) the place is reported
  // `everything` and is no longer watched until it is back: within a
  // second of its return it is watched again by itself and reported
  // `everything` then (or at once by watchPlace or watchFolder with it).
  bool watchPlace(const std::string& root, std::string& error);
  // Stops watching a place and every folder below it that no other place
  // holds.
  void forgetPlace(const std::string& root);
  // Linux: watches one more folder below a place (every folder the caller
  // lists). Windows: nothing to do but to open again a place whose watch
  // ended, when given its own folder. Refused when it cannot be watched (it
  // lies in no place, the system's watch limit, access denied; on Windows,
  // its place's watch ended): the caller cannot trust its copy of that
  // folder until it is watched. `opened`, the folder itself held open for
  // its listing (Linux), is watched as it is, without a look-up of its
  // path; the path is what its notices are reported by.
  WatchStart watchFolder(const std::string& folder, const DirHandle* opened = nullptr);

  // Waits up to timeoutMs (negative: without limit) for changes and returns
  // those seen so far, the same folder at most once per call, and none
  // below a folder reported `everything`. Empty after a timeout or wake().
  std::vector<FolderChange> wait(int timeoutMs);
  // Makes a waiting (or the next) wait() return at once.
  void wake();

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};
