// What the quick index needs of the system's change notices: the shape of
// FolderWatch (platform/folder_watch.h), as an interface so that tests can
// hand the index notices of their choosing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/folder_watch.h"

class ChangeFeed {
 public:
  virtual ~ChangeFeed() = default;
  // As the FolderWatch members of the same names. The index calls
  // watchPlace and forgetPlace from one thread at a time, watchFolder from
  // several at once (a scan's threads) and beside them, and wait() and
  // wake() from others meanwhile.
  virtual bool watchPlace(const std::string& root, std::string& error) = 0;
  virtual void forgetPlace(const std::string& root) = 0;
  virtual WatchStart watchFolder(const std::string& folder, const DirHandle* opened) = 0;
  virtual std::vector<FolderChange> wait(int timeoutMs) = 0;
  virtual void wake() = 0;
};

// The system's own notices, through FolderWatch.
std::unique_ptr<ChangeFeed> systemChangeFeed();
