// Background work that must not slow what the user waits for.
#pragma once

// Lowers the calling thread's scheduling priority and its disk priority
// (on Linux a nice value of 10 and the idle I/O class, on Windows the
// background mode, which lowers its memory priority too) for the rest of
// its life. Failures are ignored: the work then runs at the normal
// priority.
void lowerThreadPriority();

// Gives the calling thread a smaller share of the processors than the
// threads of other programs, its disk priority unchanged: for the search's
// walkers, which outnumber the page's one thread that draws their hits
// and, at an equal share, left it a fifth of a processor while a fast
// search streamed. On Linux a nice value of 10, which still lets the
// thread use every processor that nothing else wants; on Windows nothing:
// a lower priority there would let any busy program stop the search, and
// the foreground window's threads already get longer turns.
void yieldProcessorsToPage();
