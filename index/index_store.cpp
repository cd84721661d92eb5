#include "index/index_store.h"

#include <optional>
#include <utility>

#include "platform/paths.h"
#include "platform/replace_file.h"

namespace {

using namespace std::chrono_literals;

// Changes pause this long before a save, and saves come no closer than
// kSaveInterval: a burst of changes is written once, after it.
constexpr auto kSaveQuiet = 2s;
constexpr auto kSaveInterval = 10s;

}  // namespace

IndexStore::IndexStore(std::string path, std::function<IndexContent()> content)
    : path_(std::move(path)), content_(std::move(content)) {}

std::string IndexStore::folder() const { return parentPath(path_); }

std::vector<SavedPlace> IndexStore::load() const {
  if (path_.empty()) return {};
  std::string whyNot;
  const std::optional<SavedIndexFile> file = SavedIndexFile::open(path_, whyNot);
  return file ? placesOf(file->view()) : std::vector<SavedPlace>{};
}

bool IndexStore::save() {
  if (path_.empty()) return false;
  std::lock_guard writing(writeMu_);
  return write(content_());
}

void IndexStore::saveWhenSettled() {
  if (path_.empty()) return;
  std::unique_lock writing(writeMu_, std::try_to_lock);
  if (!writing) return;
  const IndexContent content = content_();
  const auto now = std::chrono::steady_clock::now();
  if (content.version == savedVersion_ || now - content.changedAt < kSaveQuiet ||
      now - lastSave_ < kSaveInterval)
    return;
  write(content);
}

bool IndexStore::write(const IndexContent& content) {
  if (content.version == savedVersion_) return true;
  // A failed write is tried again after the interval, not at once.
  lastSave_ = std::chrono::steady_clock::now();
  const std::string bytes = encodeIndex(content.places);
  // Too large a file would be refused when read: the index is built again.
  if (bytes.size() > kMaxIndexFileBytes || !replaceFileContent(path_, bytes).ok()) return false;
  savedVersion_ = content.version;
  return true;
}
