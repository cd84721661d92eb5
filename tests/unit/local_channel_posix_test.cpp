// Clients that connect and say nothing hold up no other client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/local_channel.h"
#include "tests/unit/scratch_dir.h"

namespace {

class LocalChannelPosix : public ScratchDirTest {};

TEST_F(LocalChannelPosix, SilentClientsDoNotKeepAnotherWaiting) {
  const std::string path = (dir_ / "channel").string();
  std::string error;
  auto server = LocalChannelServer::open(
      path, [](const std::string& r) { return r; }, error);
  ASSERT_TRUE(server) << error;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  std::vector<int> silent;
  for (int i = 0; i < 9; ++i) {
    silent.push_back(socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(connect(silent.back(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
  }
  // Shorter than the 2 s for which the server waits on a silent client:
  // answered only if none of them stands in the way.
  EXPECT_EQ(askLocalChannel(path, "hello", 1500), "hello");
  for (const int fd : silent) close(fd);
}

}  // namespace
