#include "news/news_api.h"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/app_info.h"
#include "core/json_writer.h"
#include "core/reply.h"
#include "desktop/tray.h"
#include "news/announce.h"
#include "news/feed.h"
#include "news/news_state.h"
#include "platform/http_get.h"

namespace {

using nlohmann::json;

constexpr auto kFeedTimeout = std::chrono::seconds(10);
constexpr size_t kFeedMaxBytes = 512 * 1024;

// Taken by both routes from loading the state file to saving it.
std::mutex newsMu;

void appendItem(std::string& out, const newsItem& item) {
  out += "{\"id\":";
  out += std::to_string(item.ID);
  for (const auto& [key, value] : {std::pair{",\"title\":", &item.Title}, std::pair{",\"body\":", &item.Body},
                                   std::pair{",\"kind\":", &item.Kind}, std::pair{",\"link\":", &item.Link},
                                   std::pair{",\"created\":", &item.Created}}) {
    out += key;
    appendJsonString(out, *value);
  }
  out += '}';
}

// The success reply: keys in byte order, the feed's records in their field
// order.
std::string successReply(const newsFeed& feed, const newsCheck& check,
                         const std::optional<std::vector<std::string>>& read) {
  std::string out = "{\"current\":";
  appendJsonString(out, appVersion);
  out += ",\"latest\":{\"version\":";
  appendJsonString(out, feed.Latest.Version);
  out += ",\"url\":";
  appendJsonString(out, feed.Latest.URL);
  out += ",\"notes\":";
  appendJsonString(out, feed.Latest.Notes);
  out += "},\"messages\":";
  if (feed.Messages) {
    out += '[';
    for (size_t i = 0; i < feed.Messages->size(); ++i) {
      if (i > 0) out += ',';
      appendItem(out, (*feed.Messages)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  out += ",\"ok\":true,\"read\":";
  appendJson(out, read ? json(*read) : json());
  out += ",\"unread\":";
  out += std::to_string(check.Unread);
  out += ",\"update\":";
  out += check.Update ? "true" : "false";
  out += "}\n";
  return out;
}

}  // namespace

void handleNews(const std::string& newsURL, const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> body =
      httpGet({newsURL + "?v=" + appVersion, std::string("Tarnwick-Seekwell/") + appVersion, kFeedTimeout,
               kFeedMaxBytes});
  if (!body) return writeJSON(res, {{"error", "offline"}, {"ok", false}});
  const std::optional<newsFeed> feed = decodeFeed(*body);
  if (!feed) return writeJSON(res, {{"error", "bad feed"}, {"ok", false}});

  newsCheck check;
  std::optional<std::vector<std::string>> readBefore;
  {
    std::lock_guard lock(newsMu);
    const std::string path = newsStatePath();
    newsState state = loadNewsState(path);
    readBefore = state.Read;
    check = announce(*feed, state, appVersion);
    saveNewsState(path, state);
  }

  // A manual check records the items as announced without showing them.
  const bool quiet = req.get_param_value("quiet") == "1";
  if (!check.Notice.Title.empty() && !quiet) {
    std::thread([notice = newsNotice{check.Notice.Title, noticeText(check.Notice.Text)}] {
      showToast(notice.Title, notice.Text);
    }).detach();
  }
  res.status = 200;
  res.set_content(successReply(*feed, check, readBefore), "application/json");
}

namespace {

// The ids of a read request, {"ids": [text, …]}. A body of any other form,
// also a list holding anything but texts, gives none: the page never sends
// such a list, and its text entries are no safer a guess than the rest.
std::vector<std::string> readIds(const std::string& body) {
  const json value = json::parse(body, nullptr, false);
  if (!value.is_object()) return {};
  const auto it = value.find("ids");
  if (it == value.end() || !it->is_array()) return {};
  std::vector<std::string> ids;
  for (const json& id : *it) {
    if (!id.is_string()) return {};
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

void handleNewsRead(const httplib::Request& req, httplib::Response& res) {
  const std::vector<std::string> ids = readIds(req.body);
  {
    std::lock_guard lock(newsMu);
    const std::string path = newsStatePath();
    newsState state = loadNewsState(path);
    for (const std::string& id : ids) addOnce(state.Read, id);
    saveNewsState(path, state);
  }
  writeJSON(res, {{"ok", true}});
}
