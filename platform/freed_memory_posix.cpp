/*
 * Trims glibc's heaps, asking for no spare bytes at the top.
 */
#include <malloc.h>

#include "platform/freed_memory.h"

void returnFreedMemory() { malloc_trim(0); }
