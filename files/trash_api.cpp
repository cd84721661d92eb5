/*
 * Moves the items a POST names to the recycle bin in two passes. The first reads the whole list
 * and refuses the request at the first malformed entry; the second checks and moves one item at a
 * time, recording a row for each. A failure in the second pass therefore spoils only its own row.
 */
#include "files/trash_api.h"

#include <optional>
#include <string>

#include "core/base64.h"
#include "core/reply.h"
#include "desktop/trash.h"
#include "files/requested_path.h"
#include "platform/dirlist.h"
#include "platform/paths.h"
#include "platform/utf.h"

namespace {

std::optional<std::string> entryPath(const nlohmann::json& entry) {
  if (entry.is_string()) return entry.get<std::string>();
  if (!entry.is_object()) return std::nullopt;
  return requestedPath(entry);
}

// What may go to the recycle bin: the items a search shows, and nothing a
// link or junction would lead elsewhere from.
FileStatus trashable(const std::string& path) {
  // A zero byte would end the path early in a system call that takes a C string: "/a\0b" would
  // name "/a".
  if (path.empty() || path.find('\0') != std::string::npos || !isAbsolutePath(path))
    return FileStatus::failure("not an absolute path");
  FileInfo info;
  if (!pathEntryInfo(path, info)) return FileStatus::failure("no such file or folder");
  if (info.isLink || info.isJunction) return FileStatus::failure("a link, not a file or folder");
  if (!info.isDir && !info.isRegular) return FileStatus::failure("not a regular file or folder");
  return FileStatus::success();
}

nlohmann::json outcome(const std::string& path, const FileStatus& status) {
  nlohmann::json row{{"path", path}, {"ok", status.ok()}, {"error", status.error}};
  // "path" cannot carry such bytes faithfully as JSON text, so the exact ones go along in base64.
  if (!isValidUtf8(path)) row["path64"] = base64Text(path);
  return row;
}

}  // namespace

void handleTrash(const httplib::Request& req, httplib::Response& res) {
  if (req.method != "POST") return replyText(res, 405, "use POST");
  const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  // A body that does not parse gives a discarded value, which is no object and so gets the 400
  // below.
  const auto list = body.is_object() ? body.find("paths") : body.end();
  if (!body.is_object() || list == body.end() || !list->is_array())
    return replyText(res, 400, "expected {\"paths\":[…]}");
  std::vector<std::string> paths;
  for (const nlohmann::json& entry : *list) {
    std::optional<std::string> path = entryPath(entry);
    // Nothing has been moved yet, so a 400 means the request changed nothing.
    if (!path) return replyText(res, 400, "each entry is a path, {\"path\"} or {\"path64\"} in base64");
    paths.push_back(std::move(*path));
  }
  nlohmann::json results = nlohmann::json::array();
  for (const std::string& path : paths) {
    // Checked just before its own move, as earlier moves count: after "/a" is gone, "/a/b" is
    // reported as missing.
    FileStatus status = trashable(path);
    if (status.ok()) status = moveToTrash(path);
    results.push_back(outcome(path, status));
  }
  writeJSON(res, {{"results", results}});
}
