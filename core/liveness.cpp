/*
 * Ties the life of the process to its open pages. Each stream's thread records its opening and end
 * in the shared `streams`, where refused connections are noted too, and the watchdog reads it
 * about once a second to apply watchdogShouldExit. A requested end goes another way:
 * endProcessAfter stores a time in exitDeadline, which the watchdog checks at every short step.
 * Recorded times all come from steadyMs, so they can be subtracted from one another.
 */
#include "core/liveness.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/reply.h"
#include "platform/process.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPingInterval = 15s;
// How often an idle stream checks whether its client is still there; short
// enough that a closed window is noticed well inside the exit grace.
constexpr auto kClientPoll = 200ms;
constexpr std::int64_t kWatchdogTickMs = 1000;
// How finely a requested end is kept to.
constexpr auto kDeadlineStep = 100ms;
constexpr std::int64_t kGraceAfterLastStreamMs = 4000;
constexpr std::int64_t kGraceWithoutStreamMs = 120000;

StreamRecord streams;
std::atomic<std::int64_t> exitDeadline{0};  // steady-clock ms, 0 for none

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each opened() needs its closed(): a stream left counted would keep the watchdog's rule from ever
// ending the process.
void serveAlive(EventStream& stream) {
  streams.opened();
  stream.comment("hi");
  auto nextPing = std::chrono::steady_clock::now() + kPingInterval;
  while (!stream.clientGone()) {
    std::this_thread::sleep_for(kClientPoll);
    if (std::chrono::steady_clock::now() >= nextPing) {
      stream.comment("ping");
      nextPing += kPingInterval;
    }
  }
  streams.closed(steadyMs());
}

}  // namespace

void handleAlive(const httplib::Request&, httplib::Response& res) {
  startEventStream(res, serveAlive);
}

void noteRefusedConnection() { streams.refused(steadyMs()); }

bool watchdogShouldExit(const WatchdogTick& tick) {
  // A refusal 4000 ms ago still holds the process, one 4001 ms ago does not.
  if (tick.openStreams > 0 || tick.msSinceRefusal <= kGraceAfterLastStreamMs) return false;
  if (tick.streamOpened) return tick.msSinceLastEnd > kGraceAfterLastStreamMs;
  return tick.msSinceStart > kGraceWithoutStreamMs;
}

void StreamRecord::opened() {
  std::lock_guard lock(mu_);
  ++open_;
  everOpened_ = true;
}

void StreamRecord::closed(std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  --open_;
  lastEndMs_ = nowMs;
}

void StreamRecord::refused(std::int64_t nowMs) {
  std::lock_guard lock(mu_);
  lastRefusalMs_ = nowMs;
}

WatchdogTick StreamRecord::read(std::int64_t nowMs, std::int64_t msSinceStart) const {
  std::lock_guard lock(mu_);
  // lastEndMs_ is 0 until a stream ends, but the rule uses the difference only when a stream has
  // opened and none is open, so an end has been recorded by then.
  WatchdogTick tick{open_, nowMs - lastEndMs_, msSinceStart, everOpened_};
  if (lastRefusalMs_) tick.msSinceRefusal = nowMs - *lastRefusalMs_;
  return tick;
}

void endProcessAfter(std::chrono::milliseconds delay) {
  exitDeadline.store(steadyMs() + delay.count());
}

void watchdog(const std::function<void()>& beforeEnd) {
  const auto end = [&] {
    if (beforeEnd) beforeEnd();
    endProcessNow(0);
  };
  const std::int64_t start = steadyMs();
  std::int64_t nextTick = start + kWatchdogTickMs;
  for (;;) {
    std::this_thread::sleep_for(kDeadlineStep);
    const std::int64_t now = steadyMs();
    const std::int64_t deadline = exitDeadline.load();
    // Ending at once is intended: what needs saving is saved by beforeEnd.
    if (deadline != 0 && now >= deadline) end();
    if (now < nextTick) continue;
    // Stepping from the planned time, not from `now`, keeps late wake-ups from adding up.
    nextTick += kWatchdogTickMs;
    if (watchdogShouldExit(streams.read(now, now - start))) end();
  }
}
