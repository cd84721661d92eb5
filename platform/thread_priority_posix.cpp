#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/thread_priority.h"

namespace {

// The nice value of idle-time work; 19 is the lowest.
constexpr int kBackgroundNice = 10;
// The nice value of work that the user waits for beside the page.
constexpr int kBesidePageNice = 10;

// The kernel's I/O priority classes (linux/ioprio.h, not in every C
// library's headers): the idle class is served only when no other
// program waits for the disk.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassIdle = 3;

// Only ever lowers: a program started at a lower priority stays there.
void lowerThreadNiceTo(int nice) {
  // Linux gives each thread its own nice value, addressed by thread id.
  const auto thread = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (errno == 0 && current >= nice) return;
  setpriority(PRIO_PROCESS, thread, nice);
}

}  // namespace

void lowerThreadPriority() {
  lowerThreadNiceTo(kBackgroundNice);
  // Like the nice value, the I/O priority belongs to the thread named.
  syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<int>(syscall(SYS_gettid)),
          kIoprioClassIdle << kIoprioClassShift);
}

void yieldProcessorsToPage() { lowerThreadNiceTo(kBesidePageNice); }
