// Which of the loopback server's connections stay when another local user
// opens many: the ones that have sent a whole request. A connection that is
// only waiting (for its first request, or for its next one after a reply)
// gives way when room is needed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class ConnectionTable {
 public:
  // A connection's socket, as a number.
  using Socket = std::uint64_t;
  using Time = std::chrono::steady_clock::time_point;

  struct Limits {
    std::size_t cap;                     // open connections at most
    std::chrono::milliseconds patience;  // how long one may wait while more than half the cap are open
  };

  // `shutDown` ends a connection (its reads and writes fail, its thread
  // winds down and closes it); it is called under the table's lock, so
  // never for a socket whose closing() has returned.
  ConnectionTable(Limits limits, std::function<void(Socket)> shutDown);

  // A new connection at `now`, waiting for its first request. At the cap
  // the connection that has waited longest is shut down to make room; false
  // when every open connection is busy with a request, and the new one is
  // to be refused.
  bool accepted(Socket socket, Time now);
  // The connection has sent a whole request and is busy with it.
  void requestRead(Socket socket);
  // Its reply is written (or failed): it waits for its next request.
  void replyWritten(Socket socket, Time now);
  // Its thread is about to close it.
  void closing(Socket socket);
  // While more than half the cap are open, shuts down every connection that
  // has waited longer than the patience.
  void sweep(Time now);

  std::size_t open() const;

 private:
  struct Entry {
    Socket socket;
    bool busy;
    Time waitingSince;  // when busy is false
  };
  Entry* find(Socket socket);
  void shutDownAt(std::size_t i);

  const Limits limits_;
  const std::function<void(Socket)> shutDown_;
  // Taken by the listening thread, each connection's thread and the
  // sweeper. Unordered: a few hundred entries are searched for the oldest.
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};
