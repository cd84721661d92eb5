/*
 * Gathers the page's start-up facts into one JSON object, probing the disk for the standard
 * folders under the home folder.
 */
#include "files/info_api.h"

#include <string>

#include "core/app_info.h"
#include "core/reply.h"
#include "files/peek_api.h"
#include "platform/drives.h"
#include "platform/env.h"
#include "platform/folder_check.h"
#include "platform/paths.h"

namespace {

constexpr const char* kPlaceNames[] = {"Desktop", "Documents", "Downloads", "Pictures", "Videos", "Music"};

nlohmann::json places(const std::string& home) {
  // Made an array explicitly: a default JSON value would be written as null when no folder is
  // found.
  nlohmann::json list = nlohmann::json::array();
  // Without a home folder the names would have nothing to be joined to, so the list stays empty.
  if (home.empty()) return list;
  for (const char* name : kPlaceNames) {
    const std::string path = joinPath({home, name});
    if (isFolder(path)) list.push_back({{"name", name}, {"path", path}});
  }
  return list;
}

}  // namespace

void handleInfo(const httplib::Request&, httplib::Response& res) {
  const std::string home = homeDir();
  writeJSON(res, {{"app", appName},
                  {"drives", listDrives()},
                  {"home", home},
                  {"places", places(home)},
                  {"preview", peekedExtensions()},
                  {"version", appVersion},
                  {"website", SK_VENDOR_SITE_DEFAULT}});
}
