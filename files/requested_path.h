// The path a request to the file routes names. A path comes as text in
// "path", or as its bytes in base64 in "path64": a name that is not valid
// UTF-8 (bytes a Linux name may hold, an unpaired surrogate kept from a
// Windows name in its WTF-8 form) cannot be written as text by the page,
// which then sends the bytes a search record carried ("n64", "d64").
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The query parameter "path64" decoded when the request has one, else
// "path" (first values; "" when neither is there). nullopt when path64 is
// not base64 (core/base64.h); the route then answers 400.
std::optional<std::string> requestedPath(const httplib::Request& req);

// The same from a JSON body's members "path64" and "path"; a member that is
// not a string counts as absent.
std::optional<std::string> requestedPath(const nlohmann::json& body);

// The reply to a path64 that is not base64: 400 with a plain-text reason.
void refuseRequestedPath(httplib::Response& res);
