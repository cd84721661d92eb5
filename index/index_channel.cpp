/*
 * Lets one process search the index that another one keeps. The asking side sends its roots as
 * JSON over a local channel; the serving side replies that the index is saved only if it is ready
 * for those roots and has been written out. The asker then opens the file itself, finds the stored
 * folder that answers for each root and wraps the result as a source of folders. When one of these
 * steps fails it returns nullopt, and the caller walks the disk.
 */
#include "index/index_channel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "core/locations.h"
#include "index/folder_lookup.h"
#include "index/index_file.h"
#include "index/index_places.h"
#include "index/index_snapshot.h"
#include "platform/paths.h"

namespace {

// The asker compares the reply with this text, so both ends must agree on it.
constexpr const char* kSaved = "saved";
constexpr const char* kNotSaved = "not saved";
// Applying queued notices and saving a large index take a while; past
// this the search walks instead.
constexpr int kAnswerWaitMs = 5000;

// One channel per configuration folder, as there is one index file; empty
// when that folder may not be used.
std::string channelName() {
  if constexpr (kNativePathStyle == PathStyle::posix) return indexSocketPath();
  const ConfigFolder config = configFolder();
  if (!config.ok()) return "";
  const std::string& folder = config.path;
  // Both ends derive the name from the folder's path, so they meet only if they spell it alike.
  // The hash gives 16 hex digits whatever the path's length, and hex has room for them and the
  // final NUL.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : folder) hash = (hash ^ c) * 0x100000001b3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("TarnwickSeekwell-index-") + hex;
}

constexpr bool kIgnoreCase = kNativePathStyle == PathStyle::windows;

// No elements left below `a` means that `b` is `a` itself.
bool samePath(const std::string& a, const std::string& b) {
  const auto below = relativeElements(a, b, kIgnoreCase);
  return below && below->empty();
}

using Folder = IndexFileView::Folder;

// The saved index, read where it lies, with the two folders that every
// save changes read from the disk.
class SavedIndexFolders final : public FolderSource {
 public:
  struct Root {
    std::string path;
    Folder folder;
  };

  SavedIndexFolders(SavedIndexFile file, std::vector<Root> roots, std::vector<std::string> fromDisk)
      : file_(std::move(file)), roots_(std::move(roots)), fromDisk_(std::move(fromDisk)) {}

  std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const override {
    for (const std::string& own : fromDisk_)
      if (samePath(own, folder)) return diskFolders().open(folder, whyNot);
    // Below a root the walk spells every path from the root's spelling.
    for (const Root& root : roots_) {
      const auto elements = relativeElements(root.path, folder, false);
      if (!elements) continue;
      const std::optional<Folder> at = followElements(file_.view(), root.folder, *elements, false);
      if (at) return indexEntries(std::make_shared<const FolderContents>(file_.view().contents(*at)), folder);
    }
    return nullptr;
  }

 private:
  const SavedIndexFile file_;
  // Each root's folder is a number within file_'s view and means nothing without that file.
  const std::vector<Root> roots_;
  const std::vector<std::string> fromDisk_;
};

}  // namespace

// The handler holds `index` by reference, so the index must outlive the returned server.
std::unique_ptr<LocalChannelServer> serveSavedIndex(QuickIndex& index) {
  const std::string name = channelName();
  if (name.empty()) return nullptr;
  std::string error;
  return LocalChannelServer::open(
      name,
      [&index](const std::string& request) {
        // The order of the tests matters: nothing is saved for a malformed request or for roots
        // the index is not ready for.
        const PlacesOrError asked = parsePlaces(request);
        return asked.error.empty() && index.readyFor(asked.roots) && index.save() ? kSaved : kNotSaved;
      },
      error);
}

std::optional<IndexedFolders> savedIndexFor(const std::vector<std::string>& roots) {
  const std::string name = channelName();
  if (roots.empty() || name.empty()) return std::nullopt;
  const std::optional<std::string> reply =
      askLocalChannel(name, nlohmann::json{{"roots", roots}}.dump(), kAnswerWaitMs);
  // An empty optional differs from kSaved as well, so no reply and a refusal end alike.
  if (reply != kSaved) return std::nullopt;
  const std::string indexFile = indexFilePath();
  std::string whyNot;
  std::optional<SavedIndexFile> file = SavedIndexFile::open(indexFile, whyNot);
  if (!file) return std::nullopt;
  const IndexFileView& view = file->view();
  std::vector<SavedIndexFolders::Root> found;
  for (const std::string& root : roots) {
    std::optional<Folder> folder;
    for (const IndexFileView::Place& place : view.places())
      if ((folder = answeringFolderIn(view, place.folder, place.root, root))) break;
    // One root without an answer gives up the whole index.
    if (!folder) return std::nullopt;
    found.push_back({root, *folder});
  }
  // For /a/b/index.bin the two folders are /a/b and /a.
  const std::string ownFolder = parentPath(indexFile);
  return IndexedFolders{std::make_shared<SavedIndexFolders>(std::move(*file), std::move(found),
                                                            std::vector{ownFolder, parentPath(ownFolder)}),
                        false, nullptr};
}
