#include "platform/file_ops.h"

#include "platform/file_reader.h"
#include "platform/os_error.h"

FileStatus readWholeFile(const std::string& path, std::string& bytes) {
  std::optional<FileReader> reader = FileReader::open(path);
  if (!reader) return FileStatus::failure(lastFileError("open", path));
  // Read straight into the result, whose room doubles as it fills: a large
  // file is then copied a few times, not once per small read.
  bytes.resize(1 << 16);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::int64_t n = reader->read(bytes.data() + used, bytes.size() - used);
    if (n <= 0) {
      bytes.resize(n == 0 ? used : 0);
      return n == 0 ? FileStatus::success() : FileStatus::failure(lastFileError("read", path));
    }
    used += static_cast<size_t>(n);
  }
}

FileStatus writeFileReplacing(const std::string& path, std::string_view bytes, bool executable) {
  removeFile(path);
  CreatedFile created = NewFile::create(path);
  if (!created.file) return created.status;
  if (FileStatus status = created.file->write(bytes); !status.ok()) return status;
  if (FileStatus status = created.file->close(); !status.ok()) return status;
  return executable ? allowRunning(path) : FileStatus::success();
}
