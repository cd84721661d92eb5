// Reading one folder: its entries in ascending byte order of their names,
// with the facts the walk needs, fetched as cheaply as the system allows.
// On Windows one enumeration call returns everything; on Linux the listing
// tells folders, links and files apart and the rest is read per entry only
// when asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_reader.h"

// What the listing itself says an entry is.
enum class EntryKind : std::uint8_t {
  file,     // a regular file
  dir,      // a real folder (never a link or junction)
  link,     // a symbolic link
  other,    // FIFO, device, socket…, or a junction (Windows)
  unknown,  // the listing did not say; entryInfo tells
};

// True where the listing itself carries every entry's information
// (Windows); elsewhere entryInfo costs a system call per entry, so callers
// ask only when they need more than the name and kind.
#ifdef _WIN32
inline constexpr bool kListingCarriesInfo = true;
#else
inline constexpr bool kListingCarriesInfo = false;
#endif

struct DirEntry {
  std::string name;
  EntryKind kind;
};

struct FileInfo {
  bool isDir = false;         // a real folder
  bool isLink = false;        // symbolic link: never reported, never followed
  bool isJunction = false;    // junction or other name surrogate (Windows): reported, never entered
  bool hiddenAttr = false;    // Windows hidden or system attribute (never on Linux)
  bool isRegular = false;     // a regular file that may be opened and read
  std::int64_t size = 0;      // bytes
  std::int64_t modifiedMs = 0;  // Unix milliseconds, rounded down
  std::int64_t createdMs = 0;   // creation time, or modifiedMs when the system has none
  // Not a folder, and known by more than one name (hard links; Linux
  // only). A change made through another name, perhaps in a folder
  // nobody watches, is reported for that name's folder alone.
  bool hardLinked = false;
  bool operator==(const FileInfo&) const = default;
};

// The information a listing of its folder gives for the entry at `path`,
// not following a link: one entry read again without listing its folder.
// False when it cannot be read.
bool pathEntryInfo(const std::string& path, FileInfo& out);

// Whether the folder, links followed, lies on a file system that is never
// listed (a pseudo file system on Linux, which DirListing::open refuses).
// False on Windows, and when the folder cannot be looked at.
bool isNeverListed(const std::string& folder);

// An open folder whose sub-folders are listed relative to it (Linux): the
// system then looks up one name instead of the whole path again, and a
// sub-folder on the parent's file system needs no check of what kind of
// file system it is. Windows lists by path and hands out none.
class DirHandle;

// How many folders DirHandles hold open at this moment (0 on Windows).
size_t heldFolderHandles();

// The system's descriptor of the open folder (Linux), through which more
// can be asked of the very folder listed than a listing tells: watching
// it, its own information. Valid while the handle lives.
int folderDescriptor(const DirHandle& folder);

// The open folder's own information, as its parent's listing gives it:
// the folder listed, whatever its path leads to by now. False when it
// cannot be read.
bool openFolderInfo(const DirHandle& folder, FileInfo& out);

// Called with the folder once it is open and before its entries are read
// (nullptr on Windows, which hands out no handles), so that whatever
// changes after the call shows in the listing.
using BeforeReading = std::function<void(const DirHandle* opened)>;

class DirListing {
 public:
  ~DirListing();
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;

  // Lists the folder completely. nullptr when it cannot be listed, at the
  // start or part-way through, and on Linux for pseudo file systems (proc,
  // sysfs, cgroup…), which are never entered. With `parent`, the open
  // folder holding `folder`, the last name of `folder` is opened relative
  // to it, and never through a link that has replaced the folder since
  // `parent` was listed. With `whyNot`, a folder that could not be read
  // gets the system's reason there; one never listed by design (a pseudo
  // file system) gets none. `beforeReading`, when given, is called before
  // the entries are read: on Linux once the folder is open (never when it
  // cannot be), on Windows, which opens and reads in one call, first.
  static std::unique_ptr<DirListing> open(const std::string& folder, const DirHandle* parent = nullptr,
                                          std::string* whyNot = nullptr, const BeforeReading& beforeReading = {});

  // This folder, kept open for listing its sub-folders as long as someone
  // holds it; nullptr on Windows.
  std::shared_ptr<const DirHandle> handle() const;

  const std::vector<DirEntry>& entries() const { return entries_; }

  // The information of entries()[index], not following links. False when
  // it cannot be read (the entry vanished, access denied).
  bool entryInfo(size_t index, FileInfo& out) const;

  // Opens entries()[index] for reading as FileReader::open opens its full
  // path, with the same refusals. On Linux the name is opened relative to
  // the folder kept open, so the system does not walk the folder's path
  // again for every file. nullopt past the end.
  std::optional<FileReader> openEntry(size_t index) const;

 private:
  DirListing() = default;
  struct Native;
  std::vector<DirEntry> entries_;
  std::unique_ptr<Native> native_;
};
