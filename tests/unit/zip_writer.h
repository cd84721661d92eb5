// Writes small ZIP archives for tests of the readers, through minizip's
// writer: entries in the given order, compressed or stored, optionally
// encrypted.
#pragma once

#include <minizip/zip.h>
#include <zlib.h>

#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  const char* password = nullptr;
};

// The CRC-32 that encryption of an entry needs up front (computed here so
// that the tests need no link to zlib of their own).
inline unsigned long zipCrc32(const std::string& data) {
  unsigned long crc = 0xFFFFFFFFul;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320ul : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFul;
}

// Writes the archive at an ASCII path (minizip's writer opens it with the
// narrow C library call); false when any step fails.
inline bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip3_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, entry.password, zipCrc32(entry.data), 0) == ZIP_OK;
    ok =
        ok && zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
