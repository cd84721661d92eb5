/*
 * Compares a decoded feed with the remembered lists and works out one check's result. Marks are
 * added to the state in memory only; the caller has to save it for them to last.
 */
#include "news/announce.h"

#include <algorithm>

#include "platform/utf.h"

namespace {

constexpr size_t kNoticeCodePoints = 200;

bool contains(const std::optional<std::vector<std::string>>& list, const std::string& id) {
  return list && std::find(list->begin(), list->end(), id) != list->end();
}

}  // namespace

newsCheck announce(const newsFeed& feed, newsState& state, std::string_view current) {
  newsCheck check;
  const std::string& version = feed.Latest.Version;
  check.Update = !version.empty() && newerVersion(version, current);
  if (check.Update && !contains(state.Toasted, "v" + version)) {
    check.Notice = {"Seekwell " + version + " is available",
                    "Open Seekwell and click Update to get the new version."};
    addOnce(state.Toasted, "v" + version);
  }
  if (!feed.Messages) return check;
  for (const newsItem& item : *feed.Messages) {
    const std::string id = item.idText();
    // Counted before the toasted test, as an item announced earlier may still be unread.
    if (!contains(state.Read, id)) ++check.Unread;
    if (contains(state.Toasted, id)) continue;
    addOnce(state.Toasted, id);
    if (check.Notice.Title.empty()) check.Notice = {item.Title, item.Body};
  }
  return check;
}

std::string noticeText(std::string_view text) {
  size_t pos = 0;
  for (size_t count = 0; pos < text.size(); ++count) {
    // Tested before decoding the next code point, so a text of exactly 200 ends the loop and is
    // returned whole, while one of 201 is cut.
    if (count == kNoticeCodePoints) return std::string(text.substr(0, pos)) + "\u2026";
    size_t length = 0;
    decodeUtf8(text, pos, length);
    pos += length;
  }
  return std::string(text);
}
