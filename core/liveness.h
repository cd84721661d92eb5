// Keeps the process alive while a page listens on /api/alive, and ends it
// a few seconds after the last page has gone (or two minutes after start
// when no page ever came).
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

// Serves one liveness stream: ": hi" at once, ": ping" every 15 s, until
// the client leaves. Counts the stream while it is open and records when
// it ended. Runs on the request's own thread.
void handleAlive(const httplib::Request& req, httplib::Response& res);

// Tells the watchdog that the server has just refused a connection, which
// may have been a page's stream trying to reconnect. Any thread.
void noteRefusedConnection();

// What the watchdog saw at one tick, and whether it ends the process.
struct WatchdogTick {
  std::int64_t openStreams;     // streams open now
  std::int64_t msSinceLastEnd;  // now minus the recorded end, in ms
  std::int64_t msSinceStart;    // since the watchdog started, in ms
  bool streamOpened;            // a stream has opened since the start
  // Since the server last refused a connection; the largest number when it never did.
  std::int64_t msSinceRefusal = std::numeric_limits<std::int64_t>::max();
};

// One tick of the watchdog's rule: once any stream has opened, only the
// short grace after the last end applies; before that, the long one. It
// never ends the process within that short grace after a refused
// connection: a page whose stream could not get in is still there.
bool watchdogShouldExit(const WatchdogTick& tick);

// The liveness streams as the watchdog sees them: written by the streams'
// threads, read by the watchdog's. Every call takes one lock, so a reading
// never shows a stream gone without its end time, nor opened without
// counting.
class StreamRecord {
 public:
  void opened();
  void closed(std::int64_t nowMs);
  void refused(std::int64_t nowMs);
  // The tick at `nowMs` (the clock of closed()), `msSinceStart` after start.
  WatchdogTick read(std::int64_t nowMs, std::int64_t msSinceStart) const;

 private:
  mutable std::mutex mu_;
  std::int64_t open_ = 0;
  std::int64_t lastEndMs_ = 0;
  bool everOpened_ = false;
  std::optional<std::int64_t> lastRefusalMs_;
};

// Asks the watchdog to end the process with status 0 once `delay` has
// passed (to within 0.1 s), whatever the streams say. The watchdog thread
// exists from the start, so no thread has to be created at that late
// moment (on Windows a new thread can wait on the loader lock).
void endProcessAfter(std::chrono::milliseconds delay);

// Runs for the life of the process on a thread of its own; ends the
// process with status 0 when the rule says so, or when asked to by
// endProcessAfter, after running `beforeEnd` (when given) once on its own
// thread. Never returns.
[[noreturn]] void watchdog(const std::function<void()>& beforeEnd = {});
