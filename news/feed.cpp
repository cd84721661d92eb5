/*
 * Turns the feed's JSON into plain structs and compares version texts. The decoding helpers throw
 * BadFeed at the first value of a wrong type; decodeFeed turns that and the JSON library's own
 * exceptions into nullopt. Version parsing has no failure result: a part it can't read counts as
 * 0.
 */
#include "news/feed.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::json;

// A value of the wrong type makes the whole feed unreadable.
struct BadFeed {};

// Treats null like a missing key. The pointer leads into `object`, so it must not outlive the
// document.
const json* field(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An absent field reads as an empty object.
const json& objectOrEmpty(const json* value) {
  static const json kEmpty = json::object();
  if (!value) return kEmpty;
  if (!value->is_object()) throw BadFeed{};
  return *value;
}

std::string text(const json& object, const char* key) {
  const json* value = field(object, key);
  if (!value) return {};
  if (!value->is_string()) throw BadFeed{};
  return value->get<std::string>();
}

std::int64_t wholeNumber(const json& object, const char* key) {
  const json* value = field(object, key);
  if (!value) return 0;
  // The library stores a parsed 17 as unsigned and -5 as signed, and is_number_integer is true for
  // both, so the unsigned case is split off to be range-checked: 9223372036854775808 is refused
  // instead of wrapping negative.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT64_MAX) {
    return static_cast<std::int64_t>(value->get<std::uint64_t>());
  }
  throw BadFeed{};
}

newsItem decodeItem(const json* value) {
  const json& object = objectOrEmpty(value);
  return {wholeNumber(object, "id"), text(object, "title"), text(object, "body"),
          text(object, "kind"),      text(object, "link"),  text(object, "created")};
}

newsFeed decodeFields(const json& document) {
  const json& root = objectOrEmpty(&document);
  const json* ok = field(root, "ok");
  if (!ok || *ok != true) throw BadFeed{};
  newsFeed feed;
  const json& latest = objectOrEmpty(field(root, "latest"));
  feed.Latest = {text(latest, "version"), text(latest, "url"), text(latest, "notes")};
  if (const json* messages = field(root, "messages")) {
    if (!messages->is_array()) throw BadFeed{};
    feed.Messages.emplace();
    for (const json& item : *messages) feed.Messages->push_back(decodeItem(item.is_null() ? nullptr : &item));
  }
  return feed;
}

// A signed decimal integer with an optional "+" or "-" and nothing else;
// anything else, an overflow included, is 0.
std::int64_t versionPart(std::string_view part) {
  // from_chars takes a "-" but no "+", so the plus is removed by hand; without the inner test
  // "+-5" would read as -5.
  if (part.starts_with('+')) {
    part.remove_prefix(1);
    if (part.starts_with('-')) return 0;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first character it can't use: "3-beta" yields 3 with `end` short of
  // the end, and the second test makes that 0.
  if (error != std::errc() || end != part.data() + part.size()) return 0;
  return value;
}

std::vector<std::int64_t> versionParts(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  std::vector<std::int64_t> parts;
  while (parts.size() < 4) {
    const size_t dot = version.find('.');
    parts.push_back(versionPart(version.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  parts.resize(4, 0);
  return parts;
}

}  // namespace

std::optional<newsFeed> decodeFeed(std::string_view body) {
  try {
    // Reading from a stream takes one value and leaves whatever follows.
    std::istringstream in{std::string(body)};
    json document;
    in >> document;
    return decodeFields(document);
  } catch (const BadFeed&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

bool newerVersion(std::string_view a, std::string_view b) {
  const std::vector<std::int64_t> left = versionParts(a);
  const std::vector<std::int64_t> right = versionParts(b);
  for (size_t i = 0; i < left.size(); ++i) {
    // The first differing part decides, as numbers: 1.10 is newer than 1.9, while 1.2 and 1.2.0
    // don't differ.
    if (left[i] != right[i]) return left[i] > right[i];
  }
  return false;
}
