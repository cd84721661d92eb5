#include "platform/dirlist.h"

#include <algorithm>

#include "platform/os_error.h"
#include "platform/reparse_point.h"
#include "platform/win.h"

namespace {

// FILETIME counts 100 ns from 1601-01-01; this many lie before 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;
constexpr std::uint64_t kTicksPerMs = 10000;

std::int64_t toUnixMs(const FILETIME& t) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  if (ticks >= kUnixEpochTicks) return static_cast<std::int64_t>((ticks - kUnixEpochTicks) / kTicksPerMs);
  // Before 1970 rounding down moves away from zero.
  return -static_cast<std::int64_t>((kUnixEpochTicks - ticks + kTicksPerMs - 1) / kTicksPerMs);
}

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

struct Found {
  DirEntry entry;
  FileInfo info;
};

Found describe(const WIN32_FIND_DATAW& data) {
  Found f;
  f.entry.name = narrow(data.cFileName);
  const DWORD attrs = data.dwFileAttributes;
  // dwReserved0 holds the reparse tag only for reparse points. A name
  // surrogate stands for another path and is never a folder to enter.
  const ReparseKind reparse = reparseKindOf(attrs, data.dwReserved0);
  f.info.isLink = reparse == ReparseKind::symbolicLink;
  f.info.isJunction = reparse == ReparseKind::junction;
  f.info.isDir = reparse == ReparseKind::none && (attrs & FILE_ATTRIBUTE_DIRECTORY);
  f.info.isRegular = reparse == ReparseKind::none && !f.info.isDir;
  f.info.hiddenAttr = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  f.info.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  f.info.modifiedMs = toUnixMs(data.ftLastWriteTime);
  // A file system that keeps no creation time (some network shares)
  // reports zero, which would read as 1601.
  const FILETIME& created = data.ftCreationTime;
  f.info.createdMs = (created.dwHighDateTime | created.dwLowDateTime) ? toUnixMs(created) : f.info.modifiedMs;
  f.entry.kind = f.info.isLink       ? EntryKind::link
                 : f.info.isJunction ? EntryKind::other
                 : f.info.isDir      ? EntryKind::dir
                                     : EntryKind::file;
  return f;
}

}  // namespace

// Everything entryInfo answers was delivered by the enumeration itself.
struct DirListing::Native {
  std::string folder;           // as the caller named it
  std::vector<FileInfo> infos;  // parallel to entries_
};

DirListing::~DirListing() = default;

std::shared_ptr<const DirHandle> DirListing::handle() const { return nullptr; }

size_t heldFolderHandles() { return 0; }

// No DirHandle is ever made on Windows, so neither is ever called.
int folderDescriptor(const DirHandle&) { return -1; }
bool openFolderInfo(const DirHandle&, FileInfo&) { return false; }

std::unique_ptr<DirListing> DirListing::open(const std::string& folder, const DirHandle*, std::string* whyNot,
                                             const BeforeReading& beforeReading) {
  if (beforeReading) beforeReading(nullptr);
  // Keeps the reason of the call that just failed, when asked for.
  const auto failed = [whyNot] {
    if (whyNot) *whyNot = lastErrorReason();
    return nullptr;
  };
  const std::wstring wideFolder = systemPath(folder);
  if (wideFolder.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return failed();
  }
  const std::wstring pattern = searchPattern(wideFolder);

  WIN32_FIND_DATAW data;
  // Basic information leaves out the 8.3 short name, which nothing here
  // needs and costs a lookup per entry; large fetches take fewer calls.
  const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
  std::vector<Found> found;
  if (find.get() == INVALID_HANDLE_VALUE) {
    // A drive root has no "." entry, so an empty one answers "no file"
    // instead of listing nothing.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
    const DWORD attrs = GetFileAttributesW(wideFolder.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return failed();
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_DIRECTORY);
      return failed();
    }
  } else {
    do {
      if (!isDotOrDotDot(data.cFileName)) found.push_back(describe(data));
    } while (FindNextFileW(find.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) return failed();
  }

  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.entry.name < b.entry.name; });
  std::unique_ptr<DirListing> listing(new DirListing());
  listing->native_ = std::make_unique<Native>();
  listing->native_->folder = folder;
  listing->entries_.reserve(found.size());
  listing->native_->infos.reserve(found.size());
  for (Found& f : found) {
    listing->entries_.push_back(std::move(f.entry));
    listing->native_->infos.push_back(f.info);
  }
  return listing;
}

bool pathEntryInfo(const std::string& path, FileInfo& out) {
  const std::wstring wide = systemPath(path);
  WIN32_FIND_DATAW data;
  // A name without wildcards finds the entry itself, as its folder's
  // listing describes it.
  if (wide.empty() || wide.find_first_of(L"*?", wide.find_last_of(L'\\')) != std::wstring::npos) return false;
  const FindHandle find(FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) return false;
  out = describe(data).info;
  return true;
}

bool DirListing::entryInfo(size_t index, FileInfo& out) const {
  if (index >= entries_.size()) return false;
  out = native_->infos[index];
  return true;
}

std::optional<FileReader> DirListing::openEntry(size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  // Joined as the walk joins it, not cleaned: the same name reaches the system.
  std::string path = native_->folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += entries_[index].name;
  return FileReader::open(path);
}

bool isNeverListed(const std::string&) { return false; }
