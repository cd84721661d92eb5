#include "platform/folder_notices.h"

#include <optional>

#include "platform/utf.h"

void FolderChangeSet::add(const std::string& folder, FolderChange::What what) {
  auto [it, added] = changes_.try_emplace(folder, what);
  if (!added && what == FolderChange::What::everything) it->second = what;
}

bool FolderChangeSet::belowEverything(const std::string& folder) const {
  std::string at = folder;
  for (;;) {
    std::string up = parentPath(at, style_);
    // A root is its own parent.
    if (up == at) return false;
    const auto it = changes_.find(up);
    if (it != changes_.end() && it->second == FolderChange::What::everything) return true;
    at = std::move(up);
  }
}

std::vector<FolderChange> FolderChangeSet::take() {
  std::vector<FolderChange> out;
  for (const auto& [folder, what] : changes_)
    if (!belowEverything(folder)) out.push_back(FolderChange{folder, what});
  changes_.clear();
  return out;
}

namespace {

// FILE_NOTIFY_INFORMATION: NextEntryOffset, Action, FileNameLength (in
// bytes), then the name in UTF-16 without a NUL. Windows starts records on
// 4-byte boundaries, Wine packs them on 2-byte ones; both keep the UTF-16
// units whole, and the bytes are read one by one, so either is taken.
constexpr size_t kRecordHeader = 12;
constexpr size_t kRecordAlignment = 2;
constexpr std::uint32_t kActionModified = 3;  // FILE_ACTION_MODIFIED

std::uint32_t readDword(std::span<const std::uint8_t> bytes, size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The folder part of a record's name ("a\b" of "a\b\c.txt", empty for
// "c.txt") in UTF-8, or nothing when the name could not have come from the
// system: empty, holding a NUL or '/', or an empty, "." or ".." element,
// any of which could make the reported path leave the place.
std::optional<std::string> parentOfName(std::u16string_view name) {
  if (name.empty()) return std::nullopt;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(name.find(u'\\', start), name.size());
    const std::u16string_view element = name.substr(start, end - start);
    if (element.empty() || element == u"." || element == u"..") return std::nullopt;
    if (element.find_first_of(std::u16string_view(u"\0/", 2)) != std::u16string_view::npos)
      return std::nullopt;
    if (end == name.size()) break;
    start = end + 1;
  }
  const size_t last = name.rfind(u'\\');
  return last == std::u16string_view::npos ? std::string() : utf16ToUtf8(name.substr(0, last));
}

// What each record reports below the place (see addDirectoryNotices), or
// nothing when the buffer is malformed.
std::optional<std::vector<std::string>> recordFolders(std::span<const std::uint8_t> buffer) {
  std::vector<std::string> folders;
  size_t at = 0;
  for (;;) {
    if (buffer.size() - at < kRecordHeader) return std::nullopt;
    const std::uint32_t next = readDword(buffer, at);
    const std::uint32_t nameBytes = readDword(buffer, at + 8);
    const size_t room = buffer.size() - at - kRecordHeader;
    if (nameBytes % 2 != 0 || nameBytes > room) return std::nullopt;
    std::u16string name(nameBytes / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i)
      name[i] = static_cast<char16_t>(buffer[at + kRecordHeader + 2 * i] |
                                      buffer[at + kRecordHeader + 2 * i + 1] << 8);
    std::optional<std::string> folder = parentOfName(name);
    if (!folder) return std::nullopt;
    if (readDword(buffer, at + 4) == kActionModified) folder = utf16ToUtf8(name);
    folders.push_back(std::move(*folder));
    if (next == 0) return folders;
    // The next record may neither overlap this one's name nor lie past the
    // end; checking its room against the remaining size cannot overflow.
    if (next % kRecordAlignment != 0 || next < kRecordHeader + nameBytes || next > buffer.size() - at)
      return std::nullopt;
    at += next;
  }
}

}  // namespace

void addDirectoryNotices(const std::string& place, std::span<const std::uint8_t> buffer,
                         FolderChangeSet& changes) {
  const std::optional<std::vector<std::string>> folders =
      buffer.empty() ? std::nullopt : recordFolders(buffer);
  if (!folders) {
    changes.add(place, FolderChange::What::everything);
    return;
  }
  for (const std::string& folder : *folders)
    changes.add(folder.empty() ? place : joinPath({place, folder}, PathStyle::windows),
                FolderChange::What::entries);
}
