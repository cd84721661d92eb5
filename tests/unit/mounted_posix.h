// A file system mounted for the length of a test, taken away at its end
// at the latest (the scratch folder is removed after it). Linux, where a
// test may mount as root; error() tells when it may not.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class Mounted {
 public:
  // A file system of `type` at `at`, or with MS_BIND in `flags` the folder
  // `source` bound there.
  Mounted(const std::filesystem::path& at, const char* type, const std::filesystem::path& source = {},
          unsigned long flags = 0)
      : at_(at) {
    const std::string from = source.empty() ? std::string(type) : source.string();
    if (mount(from.c_str(), at.c_str(), type, flags, nullptr) != 0) error_ = std::strerror(errno);
  }
  ~Mounted() { unmount(); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  // Empty when mounted; else the system's reason.
  const std::string& error() const { return error_; }
  void unmount() {
    if (error_.empty() && !unmounted_) unmounted_ = umount2(at_.c_str(), MNT_DETACH) == 0;
  }

 private:
  std::filesystem::path at_;
  std::string error_;
  bool unmounted_ = false;
};
