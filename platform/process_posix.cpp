#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

bool startProcess(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& workingDir) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec (or chdir) as its result, so
  // a file that exists but cannot run counts as not started.
  const int failed = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  // The child is never waited for by the caller; reaping it here keeps it
  // from lingering as a zombie once it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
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
