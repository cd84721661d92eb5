// The machine's floor for listing every file with its size and times: eight
// threads list folders and ask statx about each entry, the least a walk
// must do to report what the API reports, and print each file's path as
// fd does. No matching, no records, no JSON, no server: whatever the
// program takes beyond this is its own.
//
//   walk-floor FOLDER
//
// Built and timed by bench/run beside fd (Linux only).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex mu;
std::condition_variable more;
std::vector<std::string> folders;
int busy = 0;
std::mutex outMu;

void emit(std::string& buffer, bool force) {
  if (buffer.size() < (force ? 1 : 64 * 1024)) return;
  std::lock_guard lock(outMu);
  fwrite(buffer.data(), 1, buffer.size(), stdout);
  buffer.clear();
}

void walker() {
  std::string out;
  std::vector<char> entries(64 * 1024);
  for (;;) {
    std::string folder;
    {
      std::unique_lock lock(mu);
      more.wait(lock, [] { return !folders.empty() || busy == 0; });
      if (folders.empty()) break;
      folder = std::move(folders.back());
      folders.pop_back();
      ++busy;
    }
    std::vector<std::string> found;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      long n;
      while ((n = getdents64(fd, entries.data(), entries.size())) > 0) {
        for (long at = 0; at < n;) {
          const auto* d = reinterpret_cast<const dirent64*>(entries.data() + at);
          at += d->d_reclen;
          const char* name = d->d_name;
          if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
          struct statx st;
          if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
            continue;
          if (S_ISDIR(st.stx_mode)) {
            found.push_back(folder + '/' + name);
          } else if (S_ISREG(st.stx_mode)) {
            out += folder;
            out += '/';
            out += name;
            out += '\n';
          }
        }
      }
      close(fd);
    }
    emit(out, false);
    {
      std::lock_guard lock(mu);
      for (std::string& f : found) folders.push_back(std::move(f));
      --busy;
    }
    more.notify_all();
  }
  emit(out, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: walk-floor FOLDER\n");
    return 2;
  }
  folders.emplace_back(argv[1]);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(walker);
  for (std::thread& t : threads) t.join();
  return 0;
}
