#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/open_path.h"
#include "platform/zip_open.h"

namespace {

// minizip's stdio functions read, seek and close the FILE*; only opening
// needs care: fopen would wait for a FIFO's writer.
voidpf openRegularFile(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  const int fd = openPath(static_cast<const char*>(filename), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE* file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
  if (!file) ::close(fd);
  return file;
}

}  // namespace

ZipArchive openZip(const std::string& path) {
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = openRegularFile;
  return ZipArchive(unzOpen2_64(path.c_str(), &functions));
}
