#include <algorithm>
#include <chrono>
#include <list>
#include <mutex>

#include "platform/folder_notices.h"
#include "platform/folder_watch.h"
#include "platform/os_error.h"
#include "platform/win.h"

namespace {

// A security change decides what of a folder can be read, as its
// attributes, times and size do not.
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                                FILE_NOTIFY_CHANGE_SECURITY;
// The most ReadDirectoryChangesW takes for a folder on a network share.
constexpr DWORD kBufferBytes = 64 * 1024;
// Completions one wait() takes after the first; a tree that never stops
// changing cannot hold it for ever, the rest is taken by the next call.
constexpr int kMaxCompletionsPerWait = 256;
// How long the destructor waits for each cancelled read to come back
// before it leaves that read's buffer to the system for good.
constexpr DWORD kCancelWaitMs = 2000;
// The completion key of wake(); a place's key is its address.
constexpr ULONG_PTR kWakeKey = 0;
// How often wait() checks that each place's path still leads to the folder
// its watch holds open. The watch follows its folder through a rename and
// learns nothing of a deletion; and a place whose watch ended is opened
// again once its folder is back.
constexpr auto kPlaceCheckInterval = std::chrono::seconds(1);

// A file's identity on its volume, whatever path leads to it.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileId&) const = default;
};

bool fileIdOf(HANDLE file, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// True when the folder was deleted while the watch holds it open: the
// system removes it only once the last handle closes.
bool deletePending(HANDLE dir) {
  FILE_STANDARD_INFO info;
  return GetFileInformationByHandleEx(dir, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

bool pathLeadsTo(const std::string& path, const FileId& id) {
  const std::wstring wide = systemPath(path);
  const FileHandle file(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FileId now;
  return file.valid() && fileIdOf(file.get(), now) && now == id;
}

}  // namespace

struct FolderWatch::Native {
  // One watched tree and its read in flight. While `pending`, the system
  // owns `overlapped` and `buffer`: the place is freed only after its read
  // completed, even when cancelled.
  struct Place {
    explicit Place(std::string r) : root(std::move(r)) {}
    ~Place() { closeDir(); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    void closeDir() {
      if (dir != INVALID_HANDLE_VALUE) CloseHandle(dir);
      dir = INVALID_HANDLE_VALUE;
    }

    std::string root;
    HANDLE dir = INVALID_HANDLE_VALUE;
    FileId id;  // of the folder `dir` holds
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));  // DWORD-aligned records
    bool pending = false;
  };

  Native() { port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1); }
  ~Native();

  bool open(Place& place, std::string* error);
  bool arm(Place& place);
  void complete(Place* place, DWORD status, DWORD bytes, FolderChangeSet& changes);
  void checkPlaces(FolderChangeSet& changes);
  void retire(std::unique_ptr<Place> place);
  Place* findPlace(const std::string& root);

  HANDLE port = nullptr;
  // Guards the lists. Held while a completion is applied and while a place
  // is opened or forgotten; never while wait() blocks.
  std::mutex mu;
  std::list<std::unique_ptr<Place>> places;
  std::list<std::unique_ptr<Place>> closing;  // forgotten, their cancelled read still out
  std::chrono::steady_clock::time_point nextCheck = std::chrono::steady_clock::now() + kPlaceCheckInterval;
};

FolderWatch::Native::~Native() {
  for (auto& place : places) retire(std::move(place));
  while (!closing.empty()) {
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED* overlapped;
    if (!GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, kCancelWaitMs) && overlapped == nullptr) {
      // The reads never came back: their memory stays the system's.
      for (auto& place : closing) static_cast<void>(place.release());
      break;
    }
    std::erase_if(closing,
                  [&](const std::unique_ptr<Place>& p) { return p.get() == reinterpret_cast<Place*>(key); });
  }
  if (port) CloseHandle(port);
}

bool FolderWatch::Native::open(Place& place, std::string* error) {
  place.closeDir();
  const std::wstring wide = systemPath(place.root);
  place.dir =
      CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  const bool ok =
      place.dir != INVALID_HANDLE_VALUE && fileIdOf(place.dir, place.id) &&
      CreateIoCompletionPort(place.dir, port, reinterpret_cast<ULONG_PTR>(&place), 0) != nullptr &&
      arm(place);
  if (!ok) {
    if (error) *error = lastFileError("watch", place.root);
    place.closeDir();
  }
  return ok;
}

bool FolderWatch::Native::arm(Place& place) {
  place.overlapped = OVERLAPPED{};
  place.pending = ReadDirectoryChangesW(place.dir, place.buffer.data(), kBufferBytes, TRUE, kNotifyFilter,
                                        nullptr, &place.overlapped, nullptr);
  return place.pending;
}

// A place whose read is out is kept until that read comes back cancelled.
void FolderWatch::Native::retire(std::unique_ptr<Place> place) {
  if (!place->pending) return;
  CancelIoEx(place->dir, &place->overlapped);
  place->closeDir();
  closing.push_back(std::move(place));
}

void FolderWatch::Native::checkPlaces(FolderChangeSet& changes) {
  for (auto& place : places) {
    if (place->pending && !deletePending(place->dir) && pathLeadsTo(place->root, place->id)) continue;
    if (place->pending) {
      // Its read still writes into the old buffer: a new place takes over.
      auto fresh = std::make_unique<Place>(place->root);
      retire(std::move(place));
      place = std::move(fresh);
      changes.add(place->root, FolderChange::What::everything);
      open(*place, nullptr);
    } else if (open(*place, nullptr)) {
      changes.add(place->root, FolderChange::What::everything);
    }
  }
}

FolderWatch::Native::Place* FolderWatch::Native::findPlace(const std::string& root) {
  const auto it = std::find_if(places.begin(), places.end(), [&](const auto& p) { return p->root == root; });
  return it == places.end() ? nullptr : it->get();
}

void FolderWatch::Native::complete(Place* place, DWORD status, DWORD bytes, FolderChangeSet& changes) {
  if (std::erase_if(closing, [&](const std::unique_ptr<Place>& p) { return p.get() == place; })) return;
  if (std::none_of(places.begin(), places.end(), [&](const auto& p) { return p.get() == place; })) return;
  place->pending = false;
  if (status == ERROR_SUCCESS && bytes > 0) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(place->buffer.data());
    addDirectoryNotices(place->root, std::span(data, std::min<DWORD>(bytes, kBufferBytes)), changes);
  } else {
    // No bytes or ERROR_NOTIFY_ENUM_DIR: the system's own buffer overflowed.
    // Any other failure ended the watch (the folder went away, the share
    // was lost); its changes since are unknown as well.
    changes.add(place->root, FolderChange::What::everything);
  }
  const bool stillOpen = status == ERROR_SUCCESS || status == ERROR_NOTIFY_ENUM_DIR;
  if (stillOpen && arm(*place)) return;
  // Opened again at once when the folder is still there; otherwise when it
  // is back (checkPlaces, watchPlace, watchFolder).
  open(*place, nullptr);
}

FolderWatch::FolderWatch() : native_(std::make_unique<Native>()) {}
FolderWatch::~FolderWatch() = default;

bool FolderWatch::watchPlace(const std::string& root, std::string& error) {
  if (!isAbsolutePath(root, PathStyle::windows)) {
    error = "watch " + root + ": not an absolute path";
    return false;
  }
  Native& n = *native_;
  if (!n.port) {
    error = "watch " + root + ": the system gave no completion port";
    return false;
  }
  const std::string path = cleanPath(root, PathStyle::windows);
  std::lock_guard lock(n.mu);
  if (Native::Place* known = n.findPlace(path)) return known->pending || n.open(*known, &error);
  auto place = std::make_unique<Native::Place>(path);
  if (!n.open(*place, &error)) return false;
  n.places.push_back(std::move(place));
  return true;
}

void FolderWatch::forgetPlace(const std::string& root) {
  Native& n = *native_;
  const std::string path = cleanPath(root, PathStyle::windows);
  std::lock_guard lock(n.mu);
  const auto it =
      std::find_if(n.places.begin(), n.places.end(), [&](const auto& p) { return p->root == path; });
  if (it == n.places.end()) return;
  std::unique_ptr<Native::Place> place = std::move(*it);
  n.places.erase(it);
  n.retire(std::move(place));
}

WatchStart FolderWatch::watchFolder(const std::string& folder, const DirHandle*) {
  if (!isAbsolutePath(folder, PathStyle::windows)) return WatchStart::refused;
  Native& n = *native_;
  const std::string path = cleanPath(folder, PathStyle::windows);
  std::lock_guard lock(n.mu);
  const bool watched = std::any_of(n.places.begin(), n.places.end(),
                                   [&](const auto& p) { return p->pending && isAtOrBelow(path, p->root); });
  if (watched) return WatchStart::kept;
  Native::Place* ended = n.findPlace(path);
  return ended && n.open(*ended, nullptr) ? WatchStart::began : WatchStart::refused;
}

std::vector<FolderChange> FolderWatch::wait(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  Native& n = *native_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  FolderChangeSet changes(PathStyle::windows);
  if (!n.port) return {};
  for (;;) {
    const auto now = Clock::now();
    auto until = n.nextCheck;
    if (timeoutMs >= 0) until = std::min(until, deadline);
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    const DWORD left = static_cast<DWORD>(std::max<std::int64_t>(0, rest.count()));
    bool woken = false;
    for (int taken = 0; taken <= kMaxCompletionsPerWait; ++taken) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      const BOOL ok = GetQueuedCompletionStatus(n.port, &bytes, &key, &overlapped, taken == 0 ? left : 0);
      const DWORD status = ok ? ERROR_SUCCESS : GetLastError();
      // Nothing dequeued: the time is up, or the queue is empty.
      if (!ok && overlapped == nullptr) break;
      if (key == kWakeKey) {
        woken = true;
        continue;
      }
      std::lock_guard lock(n.mu);
      n.complete(reinterpret_cast<Native::Place*>(key), status, bytes, changes);
    }
    if (Clock::now() >= n.nextCheck) {
      std::lock_guard lock(n.mu);
      n.checkPlaces(changes);
      n.nextCheck = Clock::now() + kPlaceCheckInterval;
    }
    // Completions of forgotten places do not end the wait.
    const bool timeUp = timeoutMs >= 0 && Clock::now() >= deadline;
    if (!changes.empty() || woken || timeUp) return changes.take();
  }
}

void FolderWatch::wake() {
  if (native_->port) PostQueuedCompletionStatus(native_->port, 0, kWakeKey, nullptr);
}
