#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/mount_table.h"

namespace {

// The table is a few hundred lines even where containers mount many
// file systems; read in large steps it takes a few calls.
constexpr size_t kReadStep = 64 * 1024;

}  // namespace

MountTable::MountTable() : fd_(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {
  if (fd_ >= 0 && !read(lines_)) lines_.clear();
}

MountTable::~MountTable() {
  if (fd_ >= 0) close(fd_);
}

// The system makes the text anew for each reading from the start, and it
// raises the mark again for any change after the poll that reported one,
// so a change made while this reads is reported by the next poll.
bool MountTable::read(std::vector<MountLine>& out) const {
  if (fd_ < 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
  std::string text;
  for (;;) {
    const size_t had = text.size();
    text.resize(had + kReadStep);
    const ssize_t got = ::read(fd_, text.data() + had, kReadStep);
    if (got < 0 && errno == EINTR) {
      text.resize(had);
      continue;
    }
    if (got < 0) return false;
    text.resize(had + static_cast<size_t>(got));
    if (got == 0) break;
  }
  out = parseMountInfo(text);
  return true;
}

std::vector<std::string> MountTable::reread() {
  std::vector<MountLine> now;
  if (!read(now)) return {};
  std::vector<std::string> changed = changedMountPoints(lines_, now);
  lines_ = std::move(now);
  return changed;
}
