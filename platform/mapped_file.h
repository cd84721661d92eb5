// A file's bytes read where the system keeps them, without copying: a
// large file costs no fresh memory of the program's own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MappedFile {
 public:
  // The whole file, read-only, as it is now; nullopt when it cannot be
  // opened or mapped, is not a regular file, or is larger than `maxBytes`
  // (then none of it is read: on Linux mapping reads the whole file). The
  // bytes are mapped privately: a later change of the file may or may not
  // show through, so only files replaced whole (never written in place)
  // are read this way.
  static std::optional<MappedFile> open(const std::string& path, std::uint64_t maxBytes = UINT64_MAX);

  std::string_view bytes() const { return bytes_; }

 private:
  struct Mapping;
  MappedFile(std::shared_ptr<const Mapping> mapping, std::string_view bytes)
      : mapping_(std::move(mapping)), bytes_(bytes) {}
  std::shared_ptr<const Mapping> mapping_;  // unmapped with its last copy
  std::string_view bytes_;
};
