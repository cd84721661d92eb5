#include "core/connection_table.h"

#include <algorithm>
#include <utility>

ConnectionTable::ConnectionTable(Limits limits, std::function<void(Socket)> shutDown)
    : limits_(limits), shutDown_(std::move(shutDown)) {}

bool ConnectionTable::accepted(Socket socket, Time now) {
  std::lock_guard lock(mu_);
  if (entries_.size() >= limits_.cap) {
    // The earliest to begin waiting; among equals, the first found.
    const auto oldest =
        std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
          if (a.busy != b.busy) return !a.busy;
          return a.waitingSince < b.waitingSince;
        });
    if (oldest == entries_.end() || oldest->busy) return false;
    shutDownAt(static_cast<std::size_t>(oldest - entries_.begin()));
  }
  entries_.push_back({socket, false, now});
  return true;
}

void ConnectionTable::requestRead(Socket socket) {
  std::lock_guard lock(mu_);
  if (Entry* entry = find(socket)) entry->busy = true;
}

void ConnectionTable::replyWritten(Socket socket, Time now) {
  std::lock_guard lock(mu_);
  if (Entry* entry = find(socket)) *entry = {socket, false, now};
}

void ConnectionTable::closing(Socket socket) {
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [socket](const Entry& e) { return e.socket == socket; });
}

void ConnectionTable::sweep(Time now) {
  std::lock_guard lock(mu_);
  if (entries_.size() <= limits_.cap / 2) return;
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (!entries_[i].busy && now - entries_[i].waitingSince > limits_.patience) shutDownAt(i);
}

std::size_t ConnectionTable::open() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

ConnectionTable::Entry* ConnectionTable::find(Socket socket) {
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [socket](const Entry& e) { return e.socket == socket; });
  return it == entries_.end() ? nullptr : &*it;
}

// A connection shut down no longer counts, though its thread may take a
// moment to close it: its socket cannot be reused before then, so a later
// call for the same number is about it, and finds nothing.
void ConnectionTable::shutDownAt(std::size_t i) {
  shutDown_(entries_[i].socket);
  entries_[i] = entries_.back();
  entries_.pop_back();
}
