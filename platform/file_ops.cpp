/*
 * Moves whole files between disk and memory on top of FileReader and NewFile, passing the first
 * failure back as a FileStatus.
 */
#include "platform/file_ops.h"

#include "platform/file_reader.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/user_owned.h"

FileStatus readWholeFile(const std::string& path, std::string& bytes) {
  std::optional<FileReader> reader = FileReader::open(path);
  if (!reader) return FileStatus::failure(lastFileError("open", path));
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    const std::int64_t n = reader->read(buffer, sizeof buffer);
    if (n == 0) return FileStatus::success();
    if (n < 0) return FileStatus::failure(lastFileError("read", path));
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

FileStatus readOwnFile(const std::string& path, std::string& bytes) {
  // A missing path skips the ownership refusal, so readWholeFile reports it in the system's own
  // words.
  if (pathExists(path) && !isUserOwned(path))
    return FileStatus::failure("open " + path + ": the file belongs to another user");
  return readWholeFile(path, bytes);
}

FileStatus writeFileReplacing(const std::string& path, std::string_view bytes, bool executable) {
  removeFile(path);
  CreatedFile created = NewFile::create(path);
  if (!created.file) return created.status;
  if (FileStatus status = created.file->write(bytes); !status.ok()) return status;
  // Closing is checked like writing, since a system may report a failed write only then. Execute
  // permission comes last, so a file whose write or close failed is never given it here.
  if (FileStatus status = created.file->close(); !status.ok()) return status;
  return executable ? allowRunning(path) : FileStatus::success();
}
