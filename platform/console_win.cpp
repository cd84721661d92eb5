#include "platform/console.h"

#include <algorithm>
#include <atomic>

#include "platform/os_error.h"
#include "platform/utf.h"
#include "platform/win.h"

namespace {

// The last error of a failed write, told apart: a pipe whose reader has
// closed it is being closed (ERROR_NO_DATA), broken (ERROR_BROKEN_PIPE) or,
// as Wine says of a Unix pipe, not connected (ERROR_PIPE_NOT_CONNECTED).
StreamWrite lastWriteFailure() {
  const DWORD code = GetLastError();
  if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)
    return {StreamWrite::End::readerGone, {}};
  return {StreamWrite::End::failed, errorReason(static_cast<int>(code))};
}

StreamWrite writeTo(DWORD which, std::string_view text) {
  const HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return {StreamWrite::End::failed, errorReason(ERROR_INVALID_HANDLE)};
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = widen(text);
    DWORD written = 0;
    if (!WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
      return lastWriteFailure();
    return {};
  }
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    if (!WriteFile(out, text.data(), chunk, &written, nullptr)) return lastWriteFailure();
    if (written == 0) return {StreamWrite::End::failed, errorReason(ERROR_WRITE_FAULT)};
    text.remove_prefix(written);
  }
  return {};
}

std::function<void()> interruptCallback;
std::atomic<int> interrupts{0};

bool isConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// Runs on a thread the system starts for the event.
BOOL WINAPI consoleEvent(DWORD) {
  // fetch_add returns the old count: 0 for the first event, which runs the callback, and 1 or more
  // for later ones, even while the callback still runs.
  if (interrupts.fetch_add(1) > 0) return FALSE;  // the default: the process ends
  interruptCallback();
  return TRUE;
}

}  // namespace

StreamWrite writeStdout(std::string_view text) { return writeTo(STD_OUTPUT_HANDLE, text); }
StreamWrite writeStderr(std::string_view text) { return writeTo(STD_ERROR_HANDLE, text); }

bool stdoutIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }
bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

void onInterrupt(std::function<void()> interrupted) {
  // Stored before the handler is registered, since an event may arrive right after.
  interruptCallback = std::move(interrupted);
  SetConsoleCtrlHandler(consoleEvent, TRUE);
}
