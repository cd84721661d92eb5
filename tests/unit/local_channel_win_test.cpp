// Clients of the pipe that connect and say nothing hold up no other client.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/local_channel.h"
#include "platform/win.h"
#include "tests/unit/scratch_dir.h"

namespace {

class LocalChannelWin : public ScratchDirTest {};

TEST_F(LocalChannelWin, SilentClientsDoNotKeepAnotherWaiting) {
  const std::string name = "sk-test-" + dir_.filename().string();
  std::string error;
  auto server = LocalChannelServer::open(
      name, [](const std::string& r) { return r; }, error);
  ASSERT_TRUE(server) << error;
  const std::wstring path = L"\\\\.\\pipe\\" + widen(name);
  std::vector<std::unique_ptr<FileHandle>> silent;
  for (int i = 0; i < 9; ++i) {
    silent.push_back(std::make_unique<FileHandle>(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
    ASSERT_TRUE(silent.back()->valid()) << i << ": error " << GetLastError();
  }
  // Shorter than the 2 s for which the server waits on a silent client:
  // answered only if none of them stands in the way.
  EXPECT_EQ(askLocalChannel(name, "hello", 1500), "hello");
}

}  // namespace
