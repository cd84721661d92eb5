/*
 * Maps a regular file read-only and hands the address to a shared Mapping, so a view from bytes()
 * holds only while some copy of the MappedFile lives.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct MappedFile::Mapping {
  Mapping(void* a, size_t s) : address(a), size(s) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { munmap(address, size); }
  void* const address;
  const size_t size;
};

std::optional<MappedFile> MappedFile::open(const std::string& path, std::uint64_t maxBytes) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking here, before fstat can turn it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    return std::nullopt;
  }
  // mmap refuses a length of zero, so an empty file succeeds with no mapping and an empty view.
  if (st.st_size == 0) {
    close(fd);
    return MappedFile(nullptr, {});
  }
  const auto size = static_cast<size_t>(st.st_size);
  // Populated at once: one call instead of a fault per page.
  void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (address == MAP_FAILED) return std::nullopt;
  auto mapping = std::make_shared<const Mapping>(address, size);
  return MappedFile(std::move(mapping), std::string_view(static_cast<const char*>(address), size));
}
