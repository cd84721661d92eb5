/*
 * Reads the path a request names, from a query or a JSON body, under one rule: the base64 form
 * wins over the text form.
 */
#include "files/requested_path.h"

#include "core/base64.h"
#include "core/reply.h"

namespace {

constexpr const char* kTextKey = "path";
constexpr const char* kBytesKey = "path64";

}  // namespace

std::optional<std::string> requestedPath(const httplib::Request& req) {
  // Presence decides: when path64 fails to decode, "path" is not tried instead.
  if (req.has_param(kBytesKey)) return fromBase64(req.get_param_value(kBytesKey));
  return req.get_param_value(kTextKey);
}

std::optional<std::string> requestedPath(const nlohmann::json& body) {
  // Points into `body` without copying, so the result is valid only while `body` lives unchanged.
  const auto text = [&](const char* key) -> const std::string* {
    if (!body.is_object()) return nullptr;
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  if (const std::string* bytes = text(kBytesKey)) return fromBase64(*bytes);
  const std::string* path = text(kTextKey);
  return path ? *path : std::string();
}

void refuseRequestedPath(httplib::Response& res) { replyText(res, 400, "path64 is not base64"); }
