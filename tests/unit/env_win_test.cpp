// The per-user folders on Windows when the environment does not name them.
#include "platform/env.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/unit/test_env.h"

namespace {

// Without AppData the shell's own roaming folder for the user is taken:
// never the temporary folder, which need not be the user's alone.
TEST(EnvWin, WithoutAppDataTheShellNamesTheRoamingFolder) {
  const std::string named = roamingAppDataDir();
  ScopedEnv noRoaming("AppData", "");
  const std::string found = roamingAppDataDir();
  EXPECT_TRUE(isAbsolutePath(found)) << found;
  EXPECT_EQ(found, named) << "the folder the system names by both ways";
  EXPECT_NE(cleanPath(found).rfind(cleanPath(tempDir()), 0), 0u) << found;
}

}  // namespace
