#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/thread_priority.h"

namespace {

// The nice value of idle-time work; 19 is the lowest.
constexpr int kBackgroundNice = 10;

}  // namespace

void lowerThreadPriority() {
  // Linux gives each thread its own nice value, addressed by thread id.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
}
