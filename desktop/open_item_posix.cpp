/*
 * Opens items through shellExec. Revealing first asks a file manager over D-Bus and, if that
 * fails, opens the parent folder instead.
 */
#include "desktop/open_item.h"

#include <thread>

#include "desktop/shell.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_posix.h"

namespace {

// How long the file manager may take to answer, including being started
// by the bus for the call.
constexpr char kReplyTimeout[] = "--reply-timeout=8000";

// With --print-reply, dbus-send waits for the answer, so a missing service, an error reply or a
// timeout gives a nonzero status and the caller falls back.
bool showItemsOverDBus(const std::string& path) {
  const std::string dbusSend = findOnPath("dbus-send");
  if (dbusSend.empty()) return false;
  return runAndWait(dbusSend,
                    {"--session", "--print-reply", kReplyTimeout, "--dest=org.freedesktop.FileManager1",
                     "--type=method_call", "/org/freedesktop/FileManager1",
                     "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUri(path), "string:"},
                    HelperStreams::dropped) == 0;
}

}  // namespace

void openItem(const std::string& pathOrAddress) {
  if (pathOrAddress.empty() || pathOrAddress.front() == '-' || pathOrAddress.find('\0') != std::string::npos)
    return;
  shellExec("open", pathOrAddress, "");
}

void revealItem(const std::string& path) {
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return;
  // The path is captured by value because the detached thread can outlive the caller's string.
  std::thread([path] {
    if (!showItemsOverDBus(path)) shellExec("open", parentPath(path), "");
  }).detach();
}
