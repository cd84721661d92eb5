// The token guard in front of every /api/ route.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

// Compares two texts in time that depends only on their lengths.
// Texts of different lengths are unequal at once.
bool tokensEqual(std::string_view a, std::string_view b);

// The token a request presents: a non-empty "X-Token" header (the first of
// several), else the first query parameter "t", else the empty text.
std::string presentedToken(const httplib::Request& req);

// The guard's one answer to a request it refuses: 403 "forbidden", which
// tells nothing of why.
void forbid(httplib::Response& res);

// Wraps an API handler so that it runs only for requests that present
// `token`; others get 403 "forbidden". Safe on any number of threads: it
// only reads the token it captured.
httplib::Server::Handler auth(std::string token, httplib::Server::Handler handler);

// An error handler for the library's 405, its answer to a method it routes
// nowhere (TRACE, CONNECT, any unknown one): on /api/ paths a request that
// does not present `token` gets the guard's 403 instead, so that every
// method meets the guard. Other errors pass through unchanged.
httplib::Server::HandlerWithResponse guardUnroutedMethods(std::string token);
