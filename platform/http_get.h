// The one outside request the program makes: a GET over HTTPS (or plain
// HTTP) with an overall deadline and a cap on the body it keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

struct HttpGetRequest {
  std::string url;
  std::string userAgent;
  // Covers resolving, connecting, the TLS handshake, every redirect, the
  // headers and the whole body read together.
  std::chrono::milliseconds timeout;
  // Reading stops once this many body bytes are kept.
  std::size_t maxBody;
};

// Sends the request, following redirects (HTTP and HTTPS only), checking
// the server's certificate against the system's trusted roots, with the
// system's proxy settings. Returns the body of the final response whatever
// its status code, cut to maxBody bytes when longer. nullopt when the
// address cannot form a request, the connection, TLS or a transfer fails,
// or the deadline passes before the body has ended or reached the cap.
// Safe to call from several threads at once.
std::optional<std::string> httpGet(const HttpGetRequest& request);
