// The vendor's news feed as the program reads it: the newest version on
// offer and the current messages, decoded strictly, and the comparison that
// says whether a version is newer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One message. Absent or null fields are empty (id 0).
struct newsItem {
  std::int64_t ID = 0;
  std::string Title;
  std::string Body;
  std::string Kind;
  std::string Link;
  std::string Created;

  // The id as it is stored and compared: its decimal text ("17", "-5").
  std::string idText() const { return std::to_string(ID); }
};

struct newsLatest {
  std::string Version;
  std::string URL;
  std::string Notes;
};

struct newsFeed {
  newsLatest Latest;
  // nullopt when the feed's "messages" was missing or null.
  std::optional<std::vector<newsItem>> Messages;
};

// Decodes the first JSON value of `body` (anything after it is ignored, so
// a body cut after a complete value still reads). nullopt, the feed being
// unreadable, when that value is not an object, "ok" is not true, a field
// has the wrong type (null counts as absent), or a message id is not a
// whole number within the signed 64-bit range (7.0 and "7" are refused).
std::optional<newsFeed> decodeFeed(std::string_view body);

// Whether version text a is newer than b: an optional leading "v" dropped,
// the first four dot-separated parts compared as signed decimal numbers
// (missing or non-numeric parts count as 0).
bool newerVersion(std::string_view a, std::string_view b);
