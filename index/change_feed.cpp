/*
 * Hands each call of the interface unchanged to one owned FolderWatch and adds no lock, so the
 * threading the interface promises rests on FolderWatch alone.
 */
#include "index/change_feed.h"

namespace {

class SystemFeed final : public ChangeFeed {
 public:
  bool watchPlace(const std::string& root, std::string& error) override {
    return watch_.watchPlace(root, error);
  }
  void forgetPlace(const std::string& root) override { watch_.forgetPlace(root); }
  WatchStart watchFolder(const std::string& folder, const DirHandle* opened) override {
    return watch_.watchFolder(folder, opened);
  }
  std::vector<FolderChange> wait(int timeoutMs) override { return watch_.wait(timeoutMs); }
  void wake() override { watch_.wake(); }

 private:
  FolderWatch watch_;
};

}  // namespace

// Each call makes a separate feed with its own FolderWatch, which the caller owns and which is
// destroyed with it.
std::unique_ptr<ChangeFeed> systemChangeFeed() { return std::make_unique<SystemFeed>(); }
