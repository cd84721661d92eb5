/*
 * Checks the token a request presents against the expected one and answers 403 when they differ.
 * auth() does this before a routed handler runs, and guardUnroutedMethods() does it afterwards, on
 * the error path. Both share presentsToken() and forbid(), so their refusals look the same.
 */
#include "core/guard.h"

#include "core/reply.h"

namespace {

bool presentsToken(const httplib::Request& req, const std::string& token) {
  return tokensEqual(presentedToken(req), token);
}

}  // namespace

bool tokensEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  // Reading through volatile keeps the compiler from ending the loop at the
  // first difference.
  volatile unsigned char result = diff;
  return result == 0;
}

std::string presentedToken(const httplib::Request& req) {
  // A wrong header is not rescued by a correct "t" parameter, since the query is read only when
  // the header is empty.
  std::string header = req.get_header_value("X-Token");
  if (!header.empty()) return header;
  return req.get_param_value("t");
}

void forbid(httplib::Response& res) { replyText(res, 403, "forbidden"); }

httplib::Server::Handler auth(std::string token, httplib::Server::Handler handler) {
  return [token = std::move(token), handler = std::move(handler)](
             const httplib::Request& req, httplib::Response& res) {
    if (presentsToken(req, token)) {
      handler(req, res);
    } else {
      forbid(res);
    }
  };
}

httplib::Server::HandlerWithResponse guardUnroutedMethods(std::string token) {
  using Outcome = httplib::Server::HandlerResponse;
  return [token = std::move(token)](const httplib::Request& req, httplib::Response& res) {
    // An unknown method on /api/x without the token turns from 405 into 403; with the token it
    // stays 405.
    if (res.status != 405 || !req.path.starts_with("/api/") || presentsToken(req, token)) return Outcome::Unhandled;
    forbid(res);
    return Outcome::Handled;
  };
}
