/*
 * Reads the name and contents of a minizip archive's current entry, using the record the caller
 * has already fetched. The contents are inflated in blocks while a scope object keeps the entry
 * open.
 */
#include "platform/zip_entry.h"

#include <algorithm>
#include <cstdint>

namespace {

// Closes the archive's open entry on every way out of the reading.
class OpenEntry {
 public:
  explicit OpenEntry(void* zip) : zip_(zip), open_(unzOpenCurrentFile(zip) == UNZ_OK) {}
  ~OpenEntry() {
    if (open_) unzCloseCurrentFile(zip_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  bool isOpen() const { return open_; }

 private:
  void* zip_;
  bool open_;
};

}  // namespace

std::optional<std::string> currentZipEntryName(void* zip, const unz_file_info64& info,
                                               std::size_t maxLength) {
  if (info.size_filename > maxLength) return std::nullopt;
  // The extra byte holds the NUL that minizip adds when there is room; the resize below drops it.
  std::string name(info.size_filename + 1, '\0');
  unz_file_info64 again;
  if (unzGetCurrentFileInfo64(zip, &again, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                              0) != UNZ_OK)
    return std::nullopt;
  name.resize(info.size_filename);
  return name;
}

std::optional<ZipEntryBytes> readZipEntry(void* zip, const unz_file_info64& info, std::size_t limit) {
  // Bit 0 of the flags marks an encrypted entry.
  if ((info.flag & 1) != 0) return std::nullopt;
  const OpenEntry entry(zip);
  if (!entry.isOpen()) return std::nullopt;
  ZipEntryBytes out;
  std::string& bytes = out.bytes;
  // The stated size is only a hint and may be huge, so the limit caps it.
  bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(info.uncompressed_size, limit)));
  char buffer[65536];
  while (bytes.size() < limit) {
    const unsigned want = static_cast<unsigned>(std::min(sizeof buffer, limit - bytes.size()));
    const int got = unzReadCurrentFile(zip, buffer, want);
    if (got < 0) out.damaged = true;
    // Zero is the end of the entry and a negative count an error; both keep the bytes read so far.
    if (got <= 0) break;
    if (bytes.capacity() - bytes.size() < static_cast<size_t>(got)) bytes.reserve(limit);
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return out;
}
