#include "desktop/tray.h"

#include "core/app_info.h"
#include "platform/process.h"

namespace {

constexpr char kShownMilliseconds[] = "7000";

}  // namespace

void showToast(const std::string& title, const std::string& text) {
  const std::string notifier = findOnPath("notify-send");
  if (notifier.empty()) return;
  // "--" keeps a title that begins with a dash from being read as an option.
  startProcess(notifier, {std::string("--app-name=") + appName,
                          std::string("--expire-time=") + kShownMilliseconds, "--", title, text});
}
