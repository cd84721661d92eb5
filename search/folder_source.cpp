/*
 * Adapts DirListing to the interfaces through which a search reads folders. Both ways of opening a
 * folder meet in one read, which wraps a successful listing in an entries object that owns it.
 * Questions about an entry then go to that listing by index, so a name view must not outlive the
 * entries object.
 */
#include "search/folder_source.h"

namespace {

class DiskEntries final : public FolderEntries {
 public:
  explicit DiskEntries(std::unique_ptr<DirListing> listing) : listing_(std::move(listing)) {}
  size_t size() const override { return listing_->entries().size(); }
  std::string_view name(size_t index) const override { return listing_->entries()[index].name; }
  EntryKind kind(size_t index) const override { return listing_->entries()[index].kind; }
  bool info(size_t index, FileInfo& out) const override { return listing_->entryInfo(index, out); }
  // Relative to the folder the listing holds open: the system need not walk
  // the folder's path again for every file.
  std::optional<FileReader> openFile(size_t index, const std::string&) const override {
    return listing_->openEntry(index);
  }
  std::shared_ptr<const DirHandle> handle() const override { return listing_->handle(); }

 private:
  const std::unique_ptr<DirListing> listing_;
};

class DiskFolders final : public FolderSource {
 public:
  std::unique_ptr<FolderEntries> open(const std::string& folder, std::string* whyNot) const override {
    // A null parent means the folder is opened by its path alone.
    return read(folder, nullptr, whyNot);
  }
  std::unique_ptr<FolderEntries> openBelow(const std::string& folder, const DirHandle& parent,
                                           std::string* whyNot) const override {
    return read(folder, &parent, whyNot);
  }

 private:
  static std::unique_ptr<FolderEntries> read(const std::string& folder, const DirHandle* parent,
                                             std::string* whyNot) {
    std::unique_ptr<DirListing> listing = DirListing::open(folder, parent, whyNot);
    // No entries object is made for a failed listing; whyNot has already been handed to
    // DirListing::open.
    if (!listing) return nullptr;
    return std::make_unique<DiskEntries>(std::move(listing));
  }
};

}  // namespace

const FolderSource& diskFolders() {
  // Built on the first call, which C++ makes thread-safe, and shared by all callers since it holds
  // no state.
  static const DiskFolders disk;
  return disk;
}
