#include "platform/dirlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/open_path.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace {

// Kernel interfaces that look like folders: they hold no user files, and
// reading the files in them can block, never end or act on the system.
// Plain tmpfs holds real files and is listed.
constexpr unsigned long kPseudoFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
    TRACEFS_MAGIC,    SECURITYFS_MAGIC,   PSTOREFS_MAGIC,     BPF_FS_MAGIC,       BINFMTFS_MAGIC,      SELINUX_MAGIC,
    SMACK_MAGIC,      AUTOFS_SUPER_MAGIC, NSFS_MAGIC,         EFIVARFS_MAGIC,
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
};

// devtmpfs reports the tmpfs magic number, so it is told apart by being the
// file system mounted at /dev. A tmpfs at /dev (as in containers) holds
// device nodes too and is refused for the same reason; /dev/shm is a mount
// of its own and stays listable.
std::optional<dev_t> devicesFileSystem() {
  struct statfs fs;
  struct stat st;
  if (statfs("/dev", &fs) != 0 || static_cast<unsigned long>(fs.f_type) != TMPFS_MAGIC) return std::nullopt;
  if (stat("/dev", &st) != 0) return std::nullopt;
  return st.st_dev;
}

bool isPseudoFileSystem(int fd, unsigned long type) {
  if (std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), type) != std::end(kPseudoFileSystems)) {
    return true;
  }
  if (type != TMPFS_MAGIC) return false;
  static const std::optional<dev_t> devices = devicesFileSystem();
  struct stat st;
  return devices && fstat(fd, &st) == 0 && st.st_dev == *devices;
}

// File systems whose listing call fills the buffer until the folder's end:
// a call that leaves room for another entry has read the last one, and the
// empty call that would say so (one per folder) is saved.
bool readsToTheEnd(unsigned long type) {
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC ||
         type == TMPFS_MAGIC;
}

EntryKind kindOf(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::dir;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: return EntryKind::unknown;
    default: return EntryKind::other;
  }
}

// Milliseconds rounded down: tv_nsec is never negative, so before 1970 the
// whole seconds are already below the instant and the sum stays a floor.
std::int64_t toMs(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The entry `name` in the open folder `dirFd`, not following a link; with
// AT_EMPTY_PATH in `flags` and an empty name, that folder itself.
bool infoAt(int dirFd, const char* name, FileInfo& out, int flags = 0) {
  struct statx st;
  // AT_NO_AUTOMOUNT: asking about an automount point must not mount it.
  if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | flags,
            STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) {
    return false;
  }
  out.isDir = S_ISDIR(st.stx_mode);
  out.isLink = S_ISLNK(st.stx_mode);
  out.isRegular = S_ISREG(st.stx_mode);
  out.hiddenAttr = false;
  out.hardLinked = !out.isDir && st.stx_nlink > 1;
  out.size = static_cast<std::int64_t>(st.stx_size);
  out.modifiedMs = toMs(st.stx_mtime);
  out.createdMs = (st.stx_mask & STATX_BTIME) ? toMs(st.stx_btime) : out.modifiedMs;
  return true;
}

// Opens `name` in `parent` as a folder without leaving the parent's file
// system and without following a link. -1 with errno EXDEV for a mount
// point, whose file system must be looked at; ENOSYS where the system
// cannot open this way.
int openSubFolder(int parent, const char* name) {
  static std::atomic<bool> unsupported{false};
  if (unsupported.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_XDEV;
  const int fd = static_cast<int>(syscall(SYS_openat2, parent, name, &how, sizeof how));
  // Older kernels lack the call; sandboxes may refuse it outright.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL)) {
    unsupported.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return fd;
}

// One large buffer per thread: a folder of thousands of entries then takes
// a handful of system calls, with no allocation per folder.
constexpr std::size_t kListBufferSize = 64 * 1024;
// The room the longest name's entry takes in it.
constexpr std::size_t kLongestEntry =
    (offsetof(struct dirent64, d_name) + NAME_MAX + 1 + 7) & ~std::size_t{7};

std::atomic<size_t> heldHandles{0};  // DirHandles alive

}  // namespace

// The folder stays open so that entryInfo asks about names relative to it:
// no path is built per entry, and a folder renamed meanwhile still answers.
class DirHandle {
 public:
  DirHandle(int f, bool toTheEnd) : fd(f), readsToTheEnd(toTheEnd) { ++heldHandles; }
  ~DirHandle() {
    close(fd);
    --heldHandles;
  }
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  const int fd;
  const bool readsToTheEnd;  // see readsToTheEnd(type)
};

size_t heldFolderHandles() { return heldHandles.load(std::memory_order_relaxed); }

int folderDescriptor(const DirHandle& folder) { return folder.fd; }

bool openFolderInfo(const DirHandle& folder, FileInfo& out) { return infoAt(folder.fd, "", out, AT_EMPTY_PATH); }

struct DirListing::Native {
  std::shared_ptr<const DirHandle> dir;
};

namespace {

// Keeps the reason of the system call that just failed, when asked for.
void keepReason(std::string* whyNot) {
  if (whyNot) *whyNot = lastErrorReason();
}

// The folder at `fd` (taken over) unless it is on a file system never
// listed.
std::shared_ptr<const DirHandle> checkedFolder(int fd, std::string* whyNot) {
  if (fd < 0) {
    keepReason(whyNot);
    return nullptr;
  }
  struct statfs fs;
  const bool known = fstatfs(fd, &fs) == 0;
  if (!known) keepReason(whyNot);
  if (!known || isPseudoFileSystem(fd, static_cast<unsigned long>(fs.f_type))) {
    close(fd);
    return nullptr;
  }
  const auto type = static_cast<unsigned long>(fs.f_type);
  return std::make_shared<const DirHandle>(fd, readsToTheEnd(type));
}

// The folder opened for listing: below its parent where one is given,
// never through a link, and then without a look at its file system unless
// it may be another one (a mount point, or a system that cannot tell);
// else by path. nullptr when it must not or cannot be listed.
std::shared_ptr<const DirHandle> openFolder(const std::string& folder, const DirHandle* parent, std::string* whyNot) {
  if (!parent) return checkedFolder(openPath(folder, O_RDONLY | O_DIRECTORY), whyNot);
  const std::string name = baseName(folder);
  const int fd = openSubFolder(parent->fd, name.c_str());
  if (fd >= 0) return std::make_shared<const DirHandle>(fd, parent->readsToTheEnd);
  if (errno != EXDEV && errno != ENOSYS) {
    keepReason(whyNot);
    return nullptr;
  }
  return checkedFolder(openat(parent->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), whyNot);
}

}  // namespace

DirListing::~DirListing() = default;

std::shared_ptr<const DirHandle> DirListing::handle() const { return native_->dir; }

std::unique_ptr<DirListing> DirListing::open(const std::string& folder, const DirHandle* parent,
                                             std::string* whyNot, const BeforeReading& beforeReading) {
  std::shared_ptr<const DirHandle> dir = openFolder(folder, parent, whyNot);
  if (!dir) return nullptr;
  if (beforeReading) beforeReading(dir.get());
  auto native = std::make_unique<Native>(Native{std::move(dir)});
  const DirHandle& opened = *native->dir;

  std::unique_ptr<DirListing> listing(new DirListing());
  thread_local const std::unique_ptr<char[]> buffer(new char[kListBufferSize]);
  while (true) {
    const ssize_t n = getdents64(opened.fd, buffer.get(), kListBufferSize);
    if (n < 0) {
      keepReason(whyNot);
      return nullptr;
    }
    if (n == 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buffer.get() + pos);
      pos += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      listing->entries_.push_back({name, kindOf(d->d_type)});
    }
    if (opened.readsToTheEnd && static_cast<std::size_t>(n) + kLongestEntry <= kListBufferSize) break;
  }
  std::sort(listing->entries_.begin(), listing->entries_.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  listing->native_ = std::move(native);
  return listing;
}

std::optional<FileReader> DirListing::openEntry(size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  // As FileReader::open: no waiting for a FIFO's writer, links followed.
  const int fd = openat(native_->dir->fd, entries_[index].name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return FileReader::adopt(fd < 0 ? FileReader::kClosed : fd);
}

bool DirListing::entryInfo(size_t index, FileInfo& out) const {
  return index < entries_.size() && infoAt(native_->dir->fd, entries_[index].name.c_str(), out);
}

bool pathEntryInfo(const std::string& path, FileInfo& out) {
  const int fd = openPath(parentPath(path), O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = infoAt(fd, baseName(path).c_str(), out);
  close(fd);
  return ok;
}

bool isNeverListed(const std::string& folder) {
  const int fd = openPath(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  struct statfs fs;
  const bool never = fstatfs(fd, &fs) == 0 && isPseudoFileSystem(fd, static_cast<unsigned long>(fs.f_type));
  close(fd);
  return never;
}
