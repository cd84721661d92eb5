#include "platform/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace {

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct Body {
  std::string bytes;
  std::size_t cap;
};

size_t keepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::string_view chunk(data, size * count);
  const size_t room = body->cap - body->bytes.size();
  body->bytes.append(chunk.substr(0, room));
  // Taking less than offered ends the transfer with CURLE_WRITE_ERROR,
  // which is how reading stops at the cap.
  return chunk.size() <= room ? chunk.size() : 0;
}

// curl_global_init is not safe against other threads using libcurl, and
// requests run on the server's connection threads.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> httpGet(const HttpGetRequest& request) {
  initCurlOnce();
  EasyHandle curl(curl_easy_init());
  if (!curl) return std::nullopt;
  Body body{{}, request.maxBody};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Signals would reach whichever thread they like; the threaded resolver
  // keeps name look-ups inside the time-out without them.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(c);
  const bool capped = result == CURLE_WRITE_ERROR && body.bytes.size() == body.cap;
  if (result != CURLE_OK && !capped) return std::nullopt;
  return std::move(body.bytes);
}
