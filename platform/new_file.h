// Writing a new file that must not replace anything: created only where no
// entry exists yet, written in full or not at all, and every failure of
// creating, writing or closing reported with the system's words; and the
// folder for files that only the current user may read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Success, or the system's words for what failed ("write <path>: …").
struct FileStatus {
  std::string error;  // empty on success

  bool ok() const { return error.empty(); }
  static FileStatus success() { return {}; }
  static FileStatus failure(std::string text) { return {std::move(text)}; }
};

struct CreatedFile;

// Who may open a new file.
enum class FileAccess {
  // Read and write permission for everybody, less the umask, on Linux;
  // the folder's inherited access list on Windows.
  inherited,
  // The current user alone: mode 0600 on Linux; on Windows an access list
  // of its own that grants the current user alone, whatever the folder's.
  userOnly,
};

class NewFile {
 public:
  // Creates the file for reading and writing, only when nothing is at the
  // path yet (never replacing or following an existing entry, so two
  // callers racing for one name cannot both get it), with the access
  // given; never read-only.
  static CreatedFile create(const std::string& path, FileAccess access = FileAccess::inherited);

  NewFile(NewFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = kClosed;
  }
  NewFile& operator=(NewFile&&) = delete;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Closes without reporting; call close() to learn of a late failure.
  ~NewFile();

  // Writes every byte, retrying short writes; the first failure (a full
  // disk, a size limit) ends it. One thread at a time per file.
  FileStatus write(std::string_view bytes);

  // Closes the file, reporting an error the system gives only then (some
  // network and quota-limited file systems). Later calls do nothing.
  FileStatus close();

 private:
  // A file descriptor on Linux, a HANDLE on Windows, kept as an integer so
  // that this header stays free of system headers.
  static constexpr std::intptr_t kClosed = -1;
  NewFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;
  std::string path_;
};

// The outcome of NewFile::create: the file, or why there is none. `exists`
// is set when the only obstacle was an entry already at the path, so the
// caller may try another name.
struct CreatedFile {
  std::optional<NewFile> file;
  FileStatus status;
  bool exists = false;
};

// Removes a file (never a folder); the failure in the system's words.
FileStatus removeFile(const std::string& path);

// Makes `path` a folder that the current user alone may enter, its parent
// being there already: mode 0700 on Linux; on Windows an access list of its
// own that grants the current user alone and is inherited by what is
// created inside. A folder already there is made so too; it must be a
// folder owned by the current user (on Linux also one reached through a
// link of the user's own), else nothing is changed and the failure says
// why.
FileStatus makeUserOnlyFolder(const std::string& path);
