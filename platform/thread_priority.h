// Background work that must not slow what the user waits for.
#pragma once

// Lowers the calling thread's scheduling priority, and on Windows its
// disk and memory priority too, for the rest of its life. Failures are
// ignored: the work then runs at the normal priority.
void lowerThreadPriority();
