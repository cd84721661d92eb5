// Background work on Linux: the thread that lowers its priority gets a
// nice value and the idle disk class, and the threads beside it keep theirs.
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

struct Priority {
  int nice;
  int ioClass;  // the kernel's IOPRIO_CLASS_*: 3 is idle
};

Priority ownPriority() {
  const auto self = static_cast<int>(syscall(SYS_gettid));
  const int io = static_cast<int>(syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, self));
  return {getpriority(PRIO_PROCESS, static_cast<id_t>(self)), io < 0 ? -1 : io >> 13};
}

TEST(ThreadPriority, ABackgroundThreadYieldsTheProcessorsAndTheDisk) {
  const Priority before = ownPriority();
  Priority lowered{}, beside{};
  std::thread([&] {
    lowerThreadPriority();
    lowered = ownPriority();
  }).join();
  std::thread([&] { beside = ownPriority(); }).join();
  EXPECT_GE(lowered.nice, 10);
  EXPECT_EQ(lowered.ioClass, 3) << "the idle I/O class";
  EXPECT_EQ(beside.nice, before.nice) << "another thread keeps its own";
  EXPECT_EQ(beside.ioClass, before.ioClass);
}

}  // namespace
