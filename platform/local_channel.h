// A channel between processes of one user on this computer: a server
// answers short requests, several clients at once, and a client asks one
// question.
// Linux: a Unix socket whose path is the channel's name; Windows: a named
// pipe (\\.\pipe\NAME) that only the user may open. Either side checks
// that the other runs as the same user, and drops it otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Requests and replies longer than this are refused.
inline constexpr size_t kLocalChannelMaxMessage = 64 * 1024;
// Clients served at the same time: one that connects and says nothing holds
// up only itself, for a moment, while the others are answered.
inline constexpr int kLocalChannelClientsAtOnce = 16;

class LocalChannelServer {
 public:
  using Handler = std::function<std::string(const std::string& request)>;

  // Starts answering on `name` (on Linux a path at most 107 bytes long; a
  // leftover socket there is replaced) on threads of its own, which live as
  // long as the returned object; `handler` may run on several of them at
  // once. nullptr, with `error`, when the channel
  // cannot be opened, for example because another process serves it.
  static std::unique_ptr<LocalChannelServer> open(const std::string& name, Handler handler, std::string& error);

  virtual ~LocalChannelServer() = default;
};

// The reply to `request` from whoever serves `name`; nullopt when nobody
// does, the server is another user, or no whole reply came within
// `timeoutMs`.
std::optional<std::string> askLocalChannel(const std::string& name, const std::string& request, int timeoutMs);
