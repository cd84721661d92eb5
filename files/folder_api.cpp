/*
 * Answers with the drives when no path is given, with an error and an empty list when the folder
 * cannot be opened, and otherwise with its sub-folders, chosen and sorted by pickerFolders.
 */
#include "files/folder_api.h"

#include <memory>
#include <string>
#include <vector>

#include "core/reply.h"
#include "files/listing.h"
#include "platform/dirlist.h"
#include "platform/drives.h"
#include "platform/folder_check.h"

void handleLs(const httplib::Request& req, httplib::Response& res) {
  const std::string requested = req.get_param_value("path");
  if (requested.empty()) {
    writeJSON(res, {{"dirs", listDrives()}, {"parent", ""}, {"path", ""}});
    return;
  }
  const std::unique_ptr<DirListing> listing = DirListing::open(requested);
  if (!listing) {
    writeJSON(
        res, {{"dirs", nlohmann::json::array()}, {"error", folderListError(requested)}, {"path", requested}});
    return;
  }
  // The lambda borrows listing, which stays alive until handleLs returns, and looks entries up by
  // their index.
  const std::vector<std::string> dirs =
      pickerFolders(listing->entries(), [&](size_t i, FileInfo& out) { return listing->entryInfo(i, out); });
  const FolderView view = folderView(requested);
  writeJSON(res, {{"dirs", dirs}, {"parent", view.parent}, {"path", view.path}});
}
