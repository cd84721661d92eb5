#include "news/news_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json_writer.h"
#include "core/locations.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace {

using nlohmann::json;

void appendList(std::string& out, const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    out += "null";
    return;
  }
  out += '[';
  // With 305 entries `first` is 5, so entries 5 to 304 are written and the oldest five drop out.
  const size_t first = list->size() > kNewsListLimit ? list->size() - kNewsListLimit : 0;
  for (size_t i = first; i < list->size(); ++i) {
    if (i > first) out += ',';
    appendJsonString(out, (*list)[i]);
  }
  out += ']';
}

std::optional<std::vector<std::string>> decodeList(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> list;
  for (const json& entry : *it) {
    // One entry that isn't text discards the whole list, also the texts already read.
    if (!entry.is_string()) return std::nullopt;
    list.push_back(entry.get<std::string>());
  }
  return list;
}

}  // namespace

std::string newsStatePath() { return configPath("news.json"); }

std::string encodeNewsState(const newsState& state) {
  std::string out = "{\"read\":";
  appendList(out, state.Read);
  out += ",\"toasted\":";
  appendList(out, state.Toasted);
  out += '}';
  return out;
}

newsState decodeNewsState(std::string_view text) {
  // With exceptions turned off, malformed text parses to a discarded value, which is no object and
  // so takes the empty return.
  const json document = json::parse(text, nullptr, false);
  if (!document.is_object()) return {};
  return {decodeList(document, "read"), decodeList(document, "toasted")};
}

newsState loadNewsState(const std::string& path) {
  std::string bytes;
  if (!readOwnFile(path, bytes).ok()) return {};
  return decodeNewsState(bytes);
}

void saveNewsState(const std::string& path, const newsState& state) {
  replaceFileContent(path, encodeNewsState(state));
}

void addOnce(std::optional<std::vector<std::string>>& list, const std::string& id) {
  if (!list) list.emplace();
  if (std::find(list->begin(), list->end(), id) == list->end()) list->push_back(id);
}
