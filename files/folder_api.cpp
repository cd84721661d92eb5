#include "files/folder_api.h"

#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/reply.h"
#include "files/listing.h"
#include "files/requested_path.h"
#include "platform/dirlist.h"
#include "platform/drives.h"
#include "platform/folder_check.h"
#include "platform/utf.h"

namespace {

using Json = nlohmann::json;

// Sets key to the bytes of a text that is not valid UTF-8, which its JSON
// string cannot hold.
void addBytes(Json& reply, const char* key, const std::string& text) {
  if (!isValidUtf8(text)) reply[key] = base64Text(text);
}

// [[place, bytes]...] for the names that are not valid UTF-8, as a packed
// search event carries its folders'.
Json namesBytes(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (size_t i = 0; i < names.size(); ++i)
    if (!isValidUtf8(names[i])) list.push_back({i, base64Text(names[i])});
  return list;
}

}  // namespace

void handleLs(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> path = requestedPath(req);
  if (!path) return refuseRequestedPath(res);
  const std::string& requested = *path;
  if (requested.empty()) {
    writeJSON(res, {{"dirs", listDrives()}, {"parent", ""}, {"path", ""}});
    return;
  }
  const std::unique_ptr<DirListing> listing = DirListing::open(requested);
  if (!listing) {
    Json reply = {{"dirs", Json::array()}, {"error", folderListError(requested)}, {"path", requested}};
    addBytes(reply, "path64", requested);
    writeJSON(res, reply);
    return;
  }
  const std::vector<std::string> dirs =
      pickerFolders(listing->entries(), [&](size_t i, FileInfo& out) { return listing->entryInfo(i, out); });
  const FolderView view = folderView(requested);
  Json reply = {{"dirs", dirs}, {"parent", view.parent}, {"path", view.path}};
  if (Json bytes = namesBytes(dirs); !bytes.empty()) reply["dirs64"] = std::move(bytes);
  addBytes(reply, "parent64", view.parent);
  addBytes(reply, "path64", view.path);
  writeJSON(res, reply);
}
