/*
 * Writes text to the standard streams and turns console events into one callback. The callback and
 * the event counter are globals because the system's handler takes no context argument.
 */
#include "platform/console.h"

#include <algorithm>
#include <atomic>

#include "platform/utf.h"
#include "platform/win.h"

namespace {

bool writeTo(DWORD which, std::string_view text) {
  const HANDLE out = GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = widen(text);
    DWORD written = 0;
    return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
  }
  while (!text.empty()) {
    DWORD written = 0;
    // WriteFile counts in 32 bits, so larger texts go out in pieces of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

std::function<void()> interruptCallback;
std::atomic<int> interrupts{0};

// Runs on a thread the system starts for the event.
BOOL WINAPI consoleEvent(DWORD) {
  // fetch_add returns the old count: 0 for the first event, which runs the callback, and 1 or more
  // for later ones, even while the callback still runs.
  if (interrupts.fetch_add(1) > 0) return FALSE;  // the default: the process ends
  interruptCallback();
  return TRUE;
}

}  // namespace

bool writeStdout(std::string_view text) { return writeTo(STD_OUTPUT_HANDLE, text); }
bool writeStderr(std::string_view text) { return writeTo(STD_ERROR_HANDLE, text); }

void onInterrupt(std::function<void()> interrupted) {
  // Stored before the handler is registered, since an event may arrive right after.
  interruptCallback = std::move(interrupted);
  SetConsoleCtrlHandler(consoleEvent, TRUE);
}
