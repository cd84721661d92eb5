// How a browser is given the page address: a command line is readable by
// every local user, so the browser is started on a small page kept in a
// file that only the user can read, which sends it on to the address with
// the API token in its fragment. The file is removed once the page has
// arrived, else after a minute; one left by a run that ended early is
// removed at a later start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// "launch" in the configuration folder: where the launch files are kept;
// empty when that folder may not be used (see configPath).
std::string launchFolder();

// The text of a launch file: a page that goes on to `pageUrl` at once.
std::string launchFileText(std::string_view pageUrl);

// Removes each launch file in `folder` last changed `maxAge` or longer ago;
// younger ones may belong to a run still starting its window. Failures
// are ignored.
void removeStaleLaunchFiles(const std::string& folder, std::chrono::milliseconds maxAge);

// One launch file. remove() may be called from any thread.
class LaunchFile {
 public:
  // Long enough for a browser to start on a slow machine.
  static constexpr std::chrono::milliseconds kLifetime{60000};

  // Writes a new "launch-<32 random hex digits>.html" leading to `pageUrl`
  // into `folder`, which is first made one that the current user alone may
  // enter (Linux: 0700, the file 0600; Windows: access lists granting the
  // user alone). The file removes itself after `lifetime` unless remove()
  // came first. nullptr with the system's words in `error` when it cannot
  // be written; nothing is left behind then.
  static std::shared_ptr<LaunchFile> create(const std::string& folder, std::string_view pageUrl,
                                            std::chrono::milliseconds lifetime, std::string& error);

  LaunchFile(const LaunchFile&) = delete;
  LaunchFile& operator=(const LaunchFile&) = delete;

  // The file's native path.
  const std::string& path() const { return path_; }

  // Removes the file now; later calls, and the timer, do nothing.
  void remove();

 private:
  explicit LaunchFile(std::string path) : path_(std::move(path)) {}
  // Waits until remove() or the end of `lifetime`, then removes the file.
  void removeAfter(std::chrono::milliseconds lifetime);

  const std::string path_;
  std::mutex mutex_;            // guards removed_; taken by remove and the timer
  std::condition_variable cv_;  // wakes the timer when remove() came first
  bool removed_ = false;
};
