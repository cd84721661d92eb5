#include "platform/thread_priority.h"
#include "platform/win.h"

void lowerThreadPriority() {
  // Background mode lowers the thread's disk and memory priority as well.
  SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
}

void yieldProcessorsToPage() {}
