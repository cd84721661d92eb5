// A client that connects and says nothing holds the server only briefly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/local_channel.h"
#include "tests/unit/scratch_dir.h"

namespace {

class LocalChannelPosix : public ScratchDirTest {};

TEST_F(LocalChannelPosix, ASilentClientDoesNotKeepOthersWaiting) {
  const std::string path = (dir_ / "channel").string();
  std::string error;
  auto server = LocalChannelServer::open(path, [](const std::string& r) { return r; }, error);
  ASSERT_TRUE(server) << error;
  // This client connects first and sends nothing, so a server that waited for its request without
  // limit would not get to the second client.
  const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The silent connection must still be open here; closing it earlier would free the server and
  // the test would prove nothing.
  EXPECT_EQ(askLocalChannel(path, "hello", 10000), "hello");
  close(silent);
}

}  // namespace
