/*
 * Turns lists of folders into cleaned places to index and keeps them as JSON between runs. Text
 * from a request is parsed strictly: the first bad root refuses the whole list, with the reason in
 * the result's error. The kept file is tested for its form alone, and roots from there can be
 * passed through withoutInterfaces, which drops only the offending ones. expandPlaces then joins
 * the chosen folders with those of the whole computer.
 */
#include "index/index_places.h"

#include <algorithm>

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

// Windows paths are compared without regard to case, so C:\Docs and c:\docs count as one folder
// there.
bool sameFolder(const std::string& a, const std::string& b) {
  return kNativePathStyle == PathStyle::windows ? toLower(a) == toLower(b) : a == b;
}

bool listed(const std::vector<std::string>& folders, const std::string& folder) {
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return sameFolder(f, folder); });
}

std::string interfaceRefusal(const std::string& root) {
  return isNeverListed(root) ? "a system interface, not a folder of files: " + root : std::string();
}

// A true/false member: absent (or anything else) is false.
bool flagIn(const json& value, const char* name) {
  const auto found = value.find(name);
  return found != value.end() && found->is_boolean() && found->get<bool>();
}

bool wholeComputerIn(const json& value) { return flagIn(value, "wholeComputer"); }

PlacesOrError refused(std::string why) {
  PlacesOrError out;
  out.error = std::move(why);
  return out;
}

}  // namespace

std::string placeRefusal(const std::string& root) {
  if (!isFolder(root)) return "no such folder: " + root;
  return interfaceRefusal(root);
}

PlacesOrError parsePlaces(std::string_view text) {
  // With false as the last argument, malformed text gives a discarded value instead of an
  // exception, and the is_object test catches it.
  const json value = json::parse(text, nullptr, false);
  if (!value.is_object()) return refused("expected {\"roots\":[…]}");
  const auto whole = value.find("wholeComputer");
  // Tested here because flagIn would quietly read a wrong type as false.
  if (whole != value.end() && !whole->is_boolean()) return refused("\"wholeComputer\" must be true or false");
  PlacesOrError out;
  out.wholeComputer = wholeComputerIn(value);
  const auto roots = value.find("roots");
  // {"wholeComputer":true} is complete by itself; {"wholeComputer":false} without roots goes on to
  // the refusal below.
  if (roots == value.end() && out.wholeComputer) return out;
  if (roots == value.end() || !roots->is_array()) return refused("expected {\"roots\":[…]}");
  for (const json& item : *roots) {
    if (!item.is_string()) return refused("every root must be a text");
    const std::string& raw = item.get_ref<const std::string&>();
    if (!isAbsolutePath(raw)) return refused("not an absolute folder: " + raw);
    std::string root = cleanPath(raw);
    if (std::string why = placeRefusal(root); !why.empty()) return refused(why);
    // Compared after cleaning; a repeated folder is dropped without an error and the first
    // spelling stays.
    if (!listed(out.roots, root)) out.roots.push_back(std::move(root));
  }
  return out;
}

IndexChange parseIndexChange(std::string_view text) {
  const json value = json::parse(text, nullptr, false);
  IndexChange out;
  if (!value.is_object()) {
    out.error = "expected {\"roots\":[…]}";
    return out;
  }
  if (const auto content = value.find("content"); content != value.end()) {
    if (!content->is_boolean()) {
      out.error = "\"content\" must be true or false";
      return out;
    }
    out.content = content->get<bool>();
  }
  // {"content":true} ends here with places unset, which tells the caller to leave them alone. An
  // empty object goes on to parsePlaces and is refused.
  if (out.content && !value.contains("roots") && !value.contains("wholeComputer")) return out;
  out.places = parsePlaces(text);
  if (!out.places->error.empty()) {
    out.error = out.places->error;
    out.places.reset();
    // A refused list takes the content choice with it, so an error never comes with half a change.
    out.content.reset();
  }
  return out;
}

// Roots that pass keep their order; the reasons for the others are joined with "; ".
PlacesOrError withoutInterfaces(std::vector<std::string> roots) {
  PlacesOrError out;
  for (std::string& root : roots) {
    std::string why = interfaceRefusal(root);
    if (why.empty()) {
      out.roots.push_back(std::move(root));
    } else {
      out.error += (out.error.empty() ? "" : "; ") + why;
    }
  }
  return out;
}

// The computer's folders come first, then the roots not equal to one of them. Only equal folders
// are merged: "/" and "/home/a" both stay.
std::vector<std::string> expandPlaces(const IndexPlaces& places, const std::vector<std::string>& computer) {
  std::vector<std::string> out = places.wholeComputer ? computer : std::vector<std::string>{};
  for (const std::string& root : places.roots)
    if (!listed(out, root)) out.push_back(root);
  return out;
}

std::string placesPath() { return configPath("index-places.json"); }

// Existence is not tested, so a folder that is away for now does not void the list. One item that
// is not an absolute path does, and the caller then sees no kept places.
std::optional<IndexPlaces> loadPlaces(const std::string& path) {
  std::string text;
  if (!readOwnFile(path, text).ok()) return std::nullopt;
  const json value = json::parse(text, nullptr, false);
  if (!value.is_object() || !value.contains("roots") || !value["roots"].is_array()) return std::nullopt;
  IndexPlaces places;
  places.wholeComputer = wholeComputerIn(value);
  places.content = flagIn(value, "content");
  for (const json& item : value["roots"]) {
    if (!item.is_string() || !isAbsolutePath(item.get_ref<const std::string&>())) return std::nullopt;
    places.roots.push_back(cleanPath(item.get_ref<const std::string&>()));
  }
  return places;
}

bool savePlaces(const std::string& path, const IndexPlaces& places) {
  json value{{"roots", places.roots}};
  // The flags are written only when true, as loadPlaces reads a missing one as false.
  if (places.wholeComputer) value["wholeComputer"] = true;
  if (places.content) value["content"] = true;
  return replaceFileContent(path, value.dump()).ok();
}
