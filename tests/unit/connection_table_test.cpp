/*
 * Feeds a table of at most four connections with made-up times instead of a clock, and checks
 * which sockets it passes to its shut-down callback and how many it still counts as open. Each
 * case starts from a fresh Recorded, so nothing carries over between rows or tests. Sockets are
 * plain numbers here, and none is really opened.
 */
#include "core/connection_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using Socket = ConnectionTable::Socket;

const ConnectionTable::Time kStart{};

ConnectionTable::Time at(std::chrono::milliseconds ms) { return kStart + ms; }

// A table of four with 3 s of patience, recording the connections it shuts down.
struct Recorded {
  std::vector<Socket> shut;
  // The callback keeps this object's address, so a Recorded must stay where it was made.
  ConnectionTable table{{4, 3000ms}, [this](Socket s) { shut.push_back(s); }};
};

TEST(ConnectionTable, AtTheCapTheLongestWaitingGivesWay) {
  struct Row {
    const char* name;
    std::vector<Socket> busy;      // have sent a whole request
    std::vector<Socket> answered;  // then had their reply written, at 3.5 s
    std::vector<Socket> shut;      // when a fifth comes at 4 s; none: it is refused
  };
  const Row rows[] = {
      {"all waiting: the first opened", {}, {}, {1}},
      {"the oldest busy: the next oldest", {1, 2}, {}, {3}},
      {"one answered waits anew from its reply", {1}, {1}, {2}},
      {"only the newest waits", {1, 2, 3}, {}, {4}},
      {"every one busy", {1, 2, 3, 4}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Recorded r;
    // 1, 2, 3, 4 open at 0, 1, 2, 3 s.
    for (Socket s = 1; s <= 4; ++s) ASSERT_TRUE(r.table.accepted(s, at(std::chrono::seconds(s - 1))));
    for (Socket s : row.busy) r.table.requestRead(s);
    // Runs after the busy loop: with 1 in both lists, 1 waits again from 3.5 s, so 2, waiting
    // since 1 s, is the longest.
    for (Socket s : row.answered) r.table.replyWritten(s, at(3500ms));
    EXPECT_EQ(r.table.accepted(5, at(4000ms)), !row.shut.empty());
    EXPECT_EQ(r.shut, row.shut);
    EXPECT_EQ(r.table.open(), 4u);
  }
}

TEST(ConnectionTable, WhileMoreThanHalfFullTheWaitingAreShutAfterThePatience) {
  Recorded r;
  ASSERT_TRUE(r.table.accepted(1, at(0ms)));
  ASSERT_TRUE(r.table.accepted(2, at(0ms)));
  // Both have waited 5 s, past the patience, but two of four is not more than half.
  r.table.sweep(at(5000ms));
  EXPECT_TRUE(r.shut.empty()) << "half full";

  ASSERT_TRUE(r.table.accepted(3, at(5000ms)));
  ASSERT_TRUE(r.table.accepted(4, at(6500ms)));
  r.table.requestRead(2);
  r.table.sweep(at(8000ms));
  EXPECT_EQ(r.shut, (std::vector<Socket>{1})) << "3 has waited its 3 s, not longer; 2 is busy";
  r.table.sweep(at(8001ms));
  EXPECT_EQ(r.shut, (std::vector<Socket>{1, 3})) << "three of four open";
  // 4 has waited since 6.5 s, yet with only 2 and 4 open no patience applies.
  r.table.sweep(at(60000ms));
  EXPECT_EQ(r.shut, (std::vector<Socket>{1, 3})) << "half full again";
  EXPECT_EQ(r.table.open(), 2u);
}

TEST(ConnectionTable, ACallAboutAConnectionAlreadyShutChangesNothing) {
  Recorded r;
  for (Socket s = 1; s <= 4; ++s) ASSERT_TRUE(r.table.accepted(s, at(0ms)));
  ASSERT_TRUE(r.table.accepted(5, at(1000ms)));
  ASSERT_EQ(r.shut, (std::vector<Socket>{1}));
  // The thread of 1 still finishes a request before it notices.
  r.table.requestRead(1);
  r.table.replyWritten(1, at(2000ms));
  // 1 already left the count when it was shut; counting it again would give 3.
  r.table.closing(1);
  EXPECT_EQ(r.table.open(), 4u);
  r.table.closing(2);
  EXPECT_EQ(r.table.open(), 3u);
  ASSERT_TRUE(r.table.accepted(6, at(3000ms)));
  EXPECT_EQ(r.shut, (std::vector<Socket>{1})) << "room again without shutting any";
}

}  // namespace
