/*
 * Writes the bytes to a randomly named file beside the target, closes it, then renames it over the
 * target; a failure in any step after creation also removes the temporary file.
 */
#include "platform/replace_file.h"

#include <cstdint>

#include "platform/file_ops.h"
#include "platform/random.h"

namespace {

// A name beside the file that no other writer picks.
std::string tempNameFor(const std::string& path) {
  std::uint8_t bytes[8] = {};
  secureRandomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = path + ".";
  for (std::uint8_t b : bytes) {
    // High nibble first: 0xA3 appends "a3", so eight bytes give sixteen digits.
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out + ".tmp";
}

}  // namespace

FileStatus replaceFileContent(const std::string& path, std::string_view bytes) {
  const std::string temp = tempNameFor(path);
  CreatedFile created = NewFile::create(temp);
  if (!created.file) return created.status;
  FileStatus status = created.file->write(bytes);
  if (status.ok()) status = created.file->close();
  // Renaming and removing need the file closed.
  created.file.reset();
  if (status.ok()) status = renameReplacing(temp, path);
  // The caller gets the earlier failure, not the removal's result.
  if (!status.ok()) removeFile(temp);
  return status;
}
