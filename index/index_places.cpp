#include "index/index_places.h"

#include <nlohmann/json.hpp>

#include "core/locations.h"
#include "platform/dirlist.h"
#include "platform/file_ops.h"
#include "platform/folder_check.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/unicode.h"

namespace {

using nlohmann::json;

bool sameFolder(const std::string& a, const std::string& b) {
  return kNativePathStyle == PathStyle::windows ? toLower(a) == toLower(b) : a == b;
}

std::string interfaceRefusal(const std::string& root) {
  return isNeverListed(root) ? "a system interface, not a folder of files: " + root : std::string();
}

}  // namespace

std::string placeRefusal(const std::string& root) {
  if (!isFolder(root)) return "no such folder: " + root;
  return interfaceRefusal(root);
}

PlacesOrError parsePlaces(std::string_view text) {
  const json value = json::parse(text, nullptr, false);
  if (!value.is_object() || !value.contains("roots") || !value["roots"].is_array())
    return {{}, "expected {\"roots\":[…]}"};
  PlacesOrError out;
  for (const json& item : value["roots"]) {
    if (!item.is_string()) return {{}, "every root must be a text"};
    const std::string& raw = item.get_ref<const std::string&>();
    if (!isAbsolutePath(raw)) return {{}, "not an absolute folder: " + raw};
    std::string root = cleanPath(raw);
    if (std::string refused = placeRefusal(root); !refused.empty()) return {{}, refused};
    bool seen = false;
    for (const std::string& r : out.roots) seen = seen || sameFolder(r, root);
    if (!seen) out.roots.push_back(std::move(root));
  }
  return out;
}

PlacesOrError withoutInterfaces(std::vector<std::string> roots) {
  PlacesOrError out;
  for (std::string& root : roots) {
    std::string refused = interfaceRefusal(root);
    if (refused.empty()) {
      out.roots.push_back(std::move(root));
    } else {
      out.error += (out.error.empty() ? "" : "; ") + refused;
    }
  }
  return out;
}

std::string placesPath() { return configPath("index-places.json"); }

std::optional<std::vector<std::string>> loadPlaces(const std::string& path) {
  std::string text;
  if (!readOwnFile(path, text).ok()) return std::nullopt;
  const json value = json::parse(text, nullptr, false);
  if (!value.is_object() || !value.contains("roots") || !value["roots"].is_array()) return std::nullopt;
  std::vector<std::string> roots;
  for (const json& item : value["roots"]) {
    if (!item.is_string() || !isAbsolutePath(item.get_ref<const std::string&>())) return std::nullopt;
    roots.push_back(cleanPath(item.get_ref<const std::string&>()));
  }
  return roots;
}

bool savePlaces(const std::string& path, const std::vector<std::string>& roots) {
  return replaceFileContent(path, json{{"roots", roots}}.dump()).ok();
}
