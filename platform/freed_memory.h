// Handing memory that the program freed back to the system.
#pragma once

// Returns the free parts of the C library's heaps to the system, so that
// what was freed stops counting as resident: after a build that made and
// dropped many small blocks on several threads (each thread's own pool
// keeps its holes), a few megabytes. Costs a walk over the heaps: for the
// end of large jobs only.
void returnFreedMemory();
