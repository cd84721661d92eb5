// Opening a ZIP archive for reading by its native path: UTF-16 paths on
// Windows, and on both systems only a regular file on a disk, so that a
// FIFO or device behind an archive's name cannot block the reading thread.
#pragma once

#include <minizip/unzip.h>

#include <memory>
#include <string>

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};

// An open archive; closing it closes the file beneath.
using ZipArchive = std::unique_ptr<void, ZipCloser>;

// The archive at `path`, shared with other readers and writers, or nullptr
// when the path cannot be opened, is no regular file, or holds no readable
// ZIP directory. Each archive belongs to one thread at a time.
ZipArchive openZip(const std::string& path);
