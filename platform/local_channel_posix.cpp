/*
 * Carries one request and one reply per connection over Unix stream sockets. The asking side
 * writes its request and shuts down its writing half; the server reads up to that end, runs the
 * handler, writes the reply and closes the socket, which ends the reply in turn. No length is
 * sent, so both directions depend on these endings. A fixed set of threads shares the listening
 * socket, and reads and writes on either side run against a Deadline.
 */
#include "platform/local_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A client that connects and then says nothing holds its thread no longer.
constexpr int kServerWaitMs = 2000;

// Compares the user the kernel recorded for the other end with our effective user; a failed query
// counts as a stranger.
bool peerIsUs(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

bool addressFor(const std::string& name, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes, so 107 fit with the closing zero that the cleared struct supplies. A
  // zero inside the name would make lstat and unlink, which stop there, act on a different path
  // than bind.
  if (name.empty() || name.size() >= sizeof address.sun_path || name.find('\0') != std::string::npos) return false;
  std::memcpy(address.sun_path, name.data(), name.size());
  return true;
}

class Deadline {
 public:
  explicit Deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  // Waits until `fd` is ready for `events`; false once the time is up.
  bool wait(int fd, short events) const {
    for (;;) {
      // Worked out afresh on each turn, so a signal that interrupts poll doesn't extend the wait.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, events, 0};
      const int ready = poll(&p, 1, static_cast<int>(left));
      // Also true on a hang-up or socket error, which the caller's next recv or send then reports.
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

 private:
  const std::chrono::steady_clock::time_point end_;
};

// Reads until the other side stops writing; false when that takes too
// long or the message is too long.
bool readAll(int fd, std::string& out, const Deadline& deadline) {
  char buffer[8192];
  for (;;) {
    if (!deadline.wait(fd, POLLIN)) return false;
    // Without MSG_DONTWAIT, a socket that is no longer ready after poll could block here past the
    // deadline.
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    // Checked before appending: with 65000 bytes held, 536 more are accepted and 537 refused.
    if (out.size() + static_cast<size_t>(got) > kLocalChannelMaxMessage) return false;
    out.append(buffer, static_cast<size_t>(got));
  }
}

bool writeAll(int fd, std::string_view text, const Deadline& deadline) {
  while (!text.empty()) {
    if (!deadline.wait(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE, which by default
    // ends the process.
    const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

class SocketServer final : public LocalChannelServer {
 public:
  SocketServer(int fd, std::string path, ino_t inode, Handler handler)
      : fd_(fd), path_(std::move(path)), inode_(inode), handler_(std::move(handler)) {
    // Each takes the next client from the one listening socket.
    for (int i = 0; i < kLocalChannelClientsAtOnce; ++i) threads_.emplace_back([this] { serve(); });
  }

  ~SocketServer() override {
    // Wakes every accept below.
    shutdown(fd_, SHUT_RDWR);
    // Joined before the close, so no thread can be accepting on a descriptor number that has been
    // reused. A handler still running is waited for.
    for (std::thread& thread : threads_) thread.join();
    close(fd_);
    // Only our own socket: another server may have taken the name since.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
  }

 private:
  void serve() {
    for (;;) {
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      answer(client);
      close(client);
    }
  }

  void answer(int client) {
    if (!peerIsUs(client)) return;
    const Deadline deadline(kServerWaitMs);
    std::string request;
    // The deadline also runs while the handler works: if reading and handling take 1500 ms, about
    // 500 ms remain for the reply.
    if (!readAll(client, request, deadline)) return;
    writeAll(client, handler_(request), deadline);
  }

  const int fd_;
  const std::string path_;
  const ino_t inode_;
  const Handler handler_;
  // Filled in the constructor's body, once the fields the threads read are set; those are const
  // and need no lock.
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<LocalChannelServer> LocalChannelServer::open(const std::string& name, Handler handler,
                                                             std::string& error) {
  sockaddr_un address;
  if (!addressFor(name, address)) {
    error = "the channel's path is too long";
    return nullptr;
  }
  // A socket left by a program that ended without removing it; anything
  // else at that path is not ours to remove.
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(name.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, kLocalChannelClientsAtOnce) != 0 || lstat(name.c_str(), &st) != 0) {
    // Read before close, which may change errno.
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_unique<SocketServer>(fd, name, st.st_ino, std::move(handler));
}

std::optional<std::string> askLocalChannel(const std::string& name, const std::string& request, int timeoutMs) {
  sockaddr_un address;
  if (!addressFor(name, address) || request.size() > kLocalChannelMaxMessage) return std::nullopt;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const Deadline deadline(timeoutMs);
  std::string reply;
  // The order matters: the peer is checked before it sees the request, and the shutdown must
  // precede reading, since the server answers only after the request has ended.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peerIsUs(fd) &&
                  writeAll(fd, request, deadline) && shutdown(fd, SHUT_WR) == 0 && readAll(fd, reply, deadline);
  close(fd);
  if (!ok) return std::nullopt;
  return reply;
}
