#include "platform/freed_memory.h"
#include "platform/win.h"

// The C library allocates from the process heap.
void returnFreedMemory() { HeapCompact(GetProcessHeap(), 0); }
