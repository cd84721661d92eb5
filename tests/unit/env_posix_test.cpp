// The per-user folders on Linux when the environment does not name them.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/paths.h"
#include "tests/unit/test_env.h"

namespace {

// Started without HOME (by a service manager, cron, env -i), a process
// keeps its things in the home the user database names: never in the
// temporary folder, where another user could have made the folder first.
TEST(EnvPosix, WithoutHomeTheUserDatabaseNamesIt) {
  const struct passwd* entry = getpwuid(geteuid());
  ASSERT_TRUE(entry && entry->pw_dir);
  const std::string home = entry->pw_dir;
  ScopedEnv noHome("HOME", ""), noProfile("USERPROFILE", ""), noRoaming("AppData", ""),
      noLocal("LOCALAPPDATA", ""), noConfig("XDG_CONFIG_HOME", ""), noData("XDG_DATA_HOME", "");
  const struct Row {
    const char* name;
    std::string got;
    std::string expected;
  } rows[] = {
      {"home", homeDir(), home},
      {"roaming application data", roamingAppDataDir(), joinPath({home, ".config"})},
      {"local application data", localAppDataDir(), joinPath({home, ".local/share"})},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.name;
}

}  // namespace
