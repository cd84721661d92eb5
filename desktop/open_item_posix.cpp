#include "desktop/open_item.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "desktop/shell.h"
#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace {

// How long the file manager may take to answer, including being started
// by the bus for the call.
constexpr char kReplyTimeout[] = "--reply-timeout=8000";

// Releases the spawn actions on every way out.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Runs the program and waits for it; true when it ran and exited with 0.
// Its output is dropped: standard output is where the page address goes.
bool runQuietly(const std::string& exe, const std::vector<std::string>& args) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool showItemsOverDBus(const std::string& path) {
  const std::string dbusSend = findOnPath("dbus-send");
  if (dbusSend.empty()) return false;
  return runQuietly(dbusSend,
                    {"--session", "--print-reply", kReplyTimeout, "--dest=org.freedesktop.FileManager1",
                     "--type=method_call", "/org/freedesktop/FileManager1",
                     "org.freedesktop.FileManager1.ShowItems", "array:string:" + fileUri(path), "string:"});
}

}  // namespace

void openItem(const std::string& pathOrAddress) {
  if (pathOrAddress.empty() || pathOrAddress.front() == '-' || pathOrAddress.find('\0') != std::string::npos)
    return;
  shellExec("open", pathOrAddress, "");
}

void revealItem(const std::string& path) {
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return;
  std::thread([path] {
    if (!showItemsOverDBus(path)) shellExec("open", parentPath(path), "");
  }).detach();
}
