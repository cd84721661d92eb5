// The name and the bytes of an open ZIP archive's current entry, bounded
// in the bytes taken: the steps the reader of office documents takes.
#pragma once

#include <minizip/unzip.h>

#include <cstddef>
#include <optional>
#include <string>

// The name of the archive's current entry; nullopt when its record cannot
// be read or the name is longer than maxLength bytes.
std::optional<std::string> currentZipEntryName(void* zip, const unz_file_info64& info, std::size_t maxLength);

struct ZipEntryBytes {
  std::string bytes;
  bool damaged = false;  // a read failed: the bytes are what came before
};

// The first `limit` bytes of the archive's current entry, whose record is
// `info`. nullopt when the entry is encrypted or cannot be opened (an
// unknown compression method). A read error ends the reading. The size the
// directory states sets the buffer; an entry that proves longer gets the
// whole limit at once, so the bytes are never copied over and over as they
// grow.
std::optional<ZipEntryBytes> readZipEntry(void* zip, const unz_file_info64& info, std::size_t limit);
