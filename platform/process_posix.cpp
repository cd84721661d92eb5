#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/process_posix.h"

extern char** environ;

namespace {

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

// Starts the program in `workingDir` (this process's working folder when
// empty): its process id, or nullopt when it did not start. glibc's
// posix_spawn reports a failed exec (or chdir) as its result, so a file
// that exists but cannot run counts as not started.
std::optional<pid_t> spawn(const std::string& exe, const std::vector<std::string>& args,
                           const std::string& workingDir, HelperStreams streams) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  SpawnActions actions;
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), workingDir.c_str());
  if (streams == HelperStreams::dropped) {
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) return std::nullopt;
  return pid;
}

}  // namespace

bool startProcess(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& workingDir) {
  const std::optional<pid_t> pid = spawn(exe, args, workingDir, HelperStreams::inherited);
  if (!pid) return false;
  // The child is never waited for by the caller; reaping it here keeps it
  // from lingering as a zombie once it ends.
  std::thread([pid = *pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

std::optional<int> runAndWait(const std::string& exe, const std::vector<std::string>& args,
                              HelperStreams streams) {
  const std::optional<pid_t> pid = spawn(exe, args, {}, streams);
  if (!pid) return std::nullopt;
  int status = 0;
  if (waitpid(*pid, &status, 0) != *pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return "";
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    // An empty entry means the current folder.
    const std::string_view dir = colon == 0 || rest.empty() ? std::string_view(".") : rest.substr(0, colon);
    std::string candidate(dir);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

void endProcessNow(int code) { std::_Exit(code); }
