// What a FolderWatch reported during a test, gathered until an awaited
// report comes, and native paths of the scratch folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/folder_watch.h"
#include "platform/paths.h"

// The cleaned UTF-8 path, as the watcher reports it.
inline std::string nativePath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return cleanPath(std::string(text.begin(), text.end()));
}

inline void writeFile(const std::filesystem::path& path, const std::string& content = "x") {
  std::ofstream(path, std::ios::binary) << content;
}

class Reports {
 public:
  explicit Reports(FolderWatch& watch) : watch_(watch) {}

  // Waits until the folder is reported as `what` or ten seconds pass.
  bool await(const std::filesystem::path& folder, FolderChange::What what = FolderChange::What::entries) {
    const std::string path = nativePath(folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      bool found = false;
      for (const FolderChange& change : watch_.wait(200)) {
        seen_[change.folder] = change.what;
        found = found || (change.folder == path && change.what == what);
      }
      if (found) return true;
    }
    return false;
  }

  bool saw(const std::filesystem::path& folder) const { return seen_.contains(nativePath(folder)); }

  // Everything reported so far, one line a folder, for failure messages.
  std::string all() const {
    std::string text;
    for (const auto& [folder, what] : seen_)
      text += folder + (what == FolderChange::What::everything ? " (everything)\n" : " (entries)\n");
    return text;
  }

  void clear() { seen_.clear(); }

 private:
  FolderWatch& watch_;
  std::map<std::string, FolderChange::What> seen_;
};
