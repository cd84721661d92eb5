#include "platform/console.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/os_error.h"

namespace {

StreamWrite writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) return {StreamWrite::End::readerGone, {}};
    if (n < 0) return {StreamWrite::End::failed, lastErrorReason()};
    // A write of some bytes that takes none would never end.
    if (n == 0) return {StreamWrite::End::failed, errorReason(EIO)};
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

StreamWrite writeStdout(std::string_view text) { return writeAll(STDOUT_FILENO, text); }
StreamWrite writeStderr(std::string_view text) { return writeAll(STDERR_FILENO, text); }

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

// The signals are blocked in every thread and taken by one that waits for
// them, so that the callback runs as ordinary code, not in a handler.
void onInterrupt(std::function<void()> interrupted) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, interrupted = std::move(interrupted)] {
    int signal = 0;
    sigwait(&set, &signal);
    interrupted();
    sigwait(&set, &signal);
    _exit(128 + signal);
  }).detach();
}
