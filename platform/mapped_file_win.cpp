/*
 * Maps a disk file through a section object and gives the view to a shared Mapping, which unmaps
 * it when the last copy of the MappedFile goes.
 */
#include "platform/mapped_file.h"

#include "platform/win.h"

struct MappedFile::Mapping {
  explicit Mapping(const void* a) : address(a) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { UnmapViewOfFile(address); }
  const void* const address;
};

std::optional<MappedFile> MappedFile::open(const std::string& path, std::uint64_t maxBytes) {
  const std::wstring wide = systemPath(path);
  if (wide.empty()) return std::nullopt;
  FileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
    return std::nullopt;
  // A section cannot be made over an empty file, so this succeeds early with no mapping and an
  // empty view.
  if (size.QuadPart == 0) return MappedFile(nullptr, {});
  const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
  if (bytes > SIZE_MAX || bytes > maxBytes) return std::nullopt;
  FileHandle section(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!section.valid()) return std::nullopt;
  // A length of 0 maps the whole section; the view outlasts both handles, which may close on
  // return.
  const void* address = MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0);
  if (!address) return std::nullopt;
  auto mapping = std::make_shared<const Mapping>(address);
  return MappedFile(std::move(mapping),
                    std::string_view(static_cast<const char*>(address), static_cast<size_t>(size.QuadPart)));
}
