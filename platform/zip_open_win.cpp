/*
 * Opens a ZIP archive by handing minizip a table of Win32 callbacks. The open callback returns a
 * heap-allocated stream, which minizip passes back to the read, tell and seek callbacks and
 * finally to the close callback, which frees it. Failures are noted in the stream, where the error
 * callback finds them.
 */
#include <optional>

#include "platform/win.h"
#include "platform/zip_open.h"

namespace {

// minizip's own Win32 functions share the file for reading only, which
// fails on a document that its editor holds open for writing; these share
// everything, as every other reader of the program does.
struct Stream {
  HANDLE handle;
  // Set by a failed read, tell or seek and never cleared, so one failure marks the stream until it
  // is closed.
  bool failed = false;
};

voidpf openShared(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  const HANDLE h = CreateFileW(static_cast<const wchar_t*>(filename), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // A reserved name such as CON opens without error but could block.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return nullptr;
  }
  // Ownership passes to minizip as an opaque pointer; closeStream deletes it.
  return new Stream{h};
}

uLong readStream(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with a count of 0, so the end does not count as a
  // failure.
  if (!ReadFile(s->handle, buffer, size, &got, nullptr)) s->failed = true;
  return got;
}

// Fills the table's write slot; openShared refuses every mode but reading.
uLong writeNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tellStream(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(s->handle, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    s->failed = true;
    return static_cast<ZPOS64_T>(-1);
  }
  return static_cast<ZPOS64_T>(at.QuadPart);
}

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  DWORD method = FILE_BEGIN;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) method = FILE_CURRENT;
  if (origin == ZLIB_FILEFUNC_SEEK_END) method = FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(s->handle, distance, nullptr, method)) return 0;
  s->failed = true;
  return -1;
}

int closeStream(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  const BOOL closed = CloseHandle(s->handle);
  delete s;
  return closed ? 0 : -1;
}

int streamError(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->failed ? 1 : 0; }

}  // namespace

ZipArchive openZip(const std::string& path) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return nullptr;
  zlib_filefunc64_def functions{};
  functions.zopen64_file = openShared;
  functions.zread_file = readStream;
  functions.zwrite_file = writeNothing;
  functions.ztell64_file = tellStream;
  functions.zseek64_file = seekStream;
  functions.zclose_file = closeStream;
  functions.zerror_file = streamError;
  // minizip passes the name on untouched, so the wide string reaches openShared, which casts it
  // back. The table is copied, so it may be a local.
  return ZipArchive(unzOpen2_64(wide.c_str(), &functions));
}
