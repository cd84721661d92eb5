// Index nodes made in memory for the tests of the node store and its file.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "index/folder_node.h"

// A folder node listing `subs` as folders and `files` as files, each entry
// with its own size and times.
inline NodePtr folderNode(std::string name, std::vector<NodePtr> subs, std::vector<std::string> files = {}) {
  std::vector<std::pair<std::string, bool>> entries;
  for (const NodePtr& s : subs) entries.emplace_back(s->name(), true);
  for (std::string& f : files) entries.emplace_back(std::move(f), false);
  std::sort(entries.begin(), entries.end());
  std::vector<IndexRecord> records;
  std::string names;
  std::int64_t n = 0;
  for (const auto& [entry, isDir] : entries) {
    FileInfo info;
    info.isDir = isDir;
    info.isRegular = !isDir;
    info.size = ++n * 1000;
    info.modifiedMs = -n;
    info.createdMs = 1700000000000 + n;
    IndexRecord r = makeRecord(isDir ? EntryKind::dir : EntryKind::file, info);
    names += entry;
    r.nameEnd = static_cast<std::uint32_t>(names.size());
    records.push_back(r);
  }
  std::sort(subs.begin(), subs.end(), [](const NodePtr& a, const NodePtr& b) { return a->name() < b->name(); });
  return FolderNode::make(name, FolderContents(records, names), subs);
}
