/*
 * Chooses and orders the folders that the picker shows, and works out the path and parent to
 * report. The file system is reached only through the lookup passed in, so the rules depend on
 * nothing but their arguments.
 */
#include "files/listing.h"

#include <algorithm>
#include <utility>

#include "platform/unicode.h"

namespace {

bool offered(const DirEntry& entry, size_t index, const EntryInfoLookup& info) {
  // Kind and name are tested first, so the lookup is called only for entries that could still be
  // offered.
  if (entry.kind != EntryKind::dir && entry.kind != EntryKind::unknown) return false;
  if (entry.name.starts_with('.')) return false;
  FileInfo facts;
  if (!info(index, facts)) return entry.kind == EntryKind::dir;
  if (entry.kind == EntryKind::unknown && (!facts.isDir || facts.isLink)) return false;
  return !facts.hiddenAttr;
}

}  // namespace

std::vector<std::string> pickerFolders(const std::vector<DirEntry>& entries, const EntryInfoLookup& info) {
  std::vector<std::pair<std::string, std::string>> keyed;  // lower-cased form, name
  for (size_t i = 0; i < entries.size(); ++i) {
    if (offered(entries[i], i, info)) keyed.emplace_back(toLower(entries[i].name), entries[i].name);
  }
  // Sorting on stored keys lowers each name once instead of at every comparison.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
  return names;
}

FolderView folderView(std::string_view requested, PathStyle style) {
  FolderView view{cleanPath(requested, style), ""};
  const std::string parent = parentPath(view.path, style);
  // At a root the parent equals the path itself, so parent stays empty and the two never repeat
  // each other.
  if (parent != view.path) view.parent = parent;
  return view;
}
