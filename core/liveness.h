// Keeps the process alive while a page listens on /api/alive, and ends it
// a few seconds after the last page has gone (or two minutes after start
// when no page ever came).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>

// Serves one liveness stream: ": hi" at once, ": ping" every 15 s, until
// the client leaves. Counts the stream while it is open and records when
// it ended. Runs on the request's own thread.
void handleAlive(const httplib::Request& req, httplib::Response& res);

// What the watchdog saw at one tick, and whether it ends the process.
struct WatchdogTick {
  std::int64_t openStreams;     // streams open now
  std::int64_t msSinceLastEnd;  // now minus the recorded end, in ms
  std::int64_t msSinceStart;    // since the watchdog started, in ms
};

// One tick of the watchdog's rule. `seen` remembers, across ticks, whether
// any tick found a stream open; once set, only the short grace applies.
bool watchdogShouldExit(const WatchdogTick& tick, bool& seen);

// Asks the watchdog to end the process with status 0 once `delay` has
// passed (to within 0.1 s), whatever the streams say. The watchdog thread
// exists from the start, so no thread has to be created at that late
// moment (on Windows a new thread can wait on the loader lock).
void endProcessAfter(std::chrono::milliseconds delay);

// Runs for the life of the process on a thread of its own; ends the
// process with status 0 when the rule says so, or when asked to by
// endProcessAfter. Never returns.
[[noreturn]] void watchdog();
