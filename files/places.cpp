/*
 * Answers two questions for the page: what this computer offers to start from, and which folders
 * lie below a given one. The first reply is gathered from the platform helpers and the extension
 * lists. The second goes through a DirListing, whose entries are filtered by pickerFolders, and
 * falls back to the drives when no folder is named.
 */
#include "files/places.h"

#include <string>
#include <string_view>

#include "core/app_info.h"
#include "core/reply.h"
#include "files/listing.h"
#include "files/text_peek.h"
#include "platform/dirlist.h"
#include "platform/drives.h"
#include "platform/env.h"
#include "platform/folder_check.h"
#include "platform/paths.h"
#include "search/office_text.h"

namespace {

// Joined to the home folder exactly as spelled here, and listed in this order.
constexpr const char* kPlaceNames[] = {"Desktop", "Documents", "Downloads", "Pictures", "Videos", "Music"};

nlohmann::json places(const std::string& home) {
  nlohmann::json list = nlohmann::json::array();
  // With no home folder there is nothing to join the names to; the reply then holds an empty
  // array, not null.
  if (home.empty()) return list;
  for (const char* name : kPlaceNames) {
    const std::string path = joinPath({home, name});
    if (isFolder(path)) list.push_back({{"name", name}, {"path", path}});
  }
  return list;
}

// The extensions, without their dot, whose text /api/peek shows: the page
// offers a text preview for these alone.
nlohmann::json previewExtensions() {
  // Must keep the same shape as peekedExtensions, which builds its object from the same two lists.
  const auto withoutDot = [](const auto& extensions) {
    nlohmann::json list = nlohmann::json::array();
    for (std::string_view extension : extensions) list.push_back(extension.substr(1));
    return list;
  };
  return {{"documents", withoutDot(officeDocumentExtensions())}, {"text", withoutDot(textExtensions())}};
}

}  // namespace

void handleInfo(const httplib::Request&, httplib::Response& res) {
  // Read once, so that "home" and the paths in "places" agree within one reply.
  const std::string home = homeDir();
  writeJSON(res, {{"app", appName},
                  {"drives", listDrives()},
                  {"home", home},
                  {"places", places(home)},
                  {"preview", previewExtensions()},
                  {"version", appVersion},
                  {"website", SK_VENDOR_SITE_DEFAULT}});
}

void handleLs(const httplib::Request& req, httplib::Response& res) {
  const std::string requested = req.get_param_value("path");
  if (requested.empty()) {
    writeJSON(res, {{"dirs", listDrives()}, {"parent", ""}, {"path", ""}});
    return;
  }
  const std::unique_ptr<DirListing> listing = DirListing::open(requested);
  // A failed open is explained by a separate call, folderListError, made only now.
  if (!listing) {
    writeJSON(
        res, {{"dirs", nlohmann::json::array()}, {"error", folderListError(requested)}, {"path", requested}});
    return;
  }
  // The callback borrows listing and looks up one entry by its index, so it must not outlive this
  // function.
  const std::vector<std::string> dirs =
      pickerFolders(listing->entries(), [&](size_t i, FileInfo& out) { return listing->entryInfo(i, out); });
  // On success the path shown comes from folderView and may differ in form from the one requested.
  const FolderView view = folderView(requested);
  writeJSON(res, {{"dirs", dirs}, {"parent", view.parent}, {"path", view.path}});
}
