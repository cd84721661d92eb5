/*
 * Runs real programs, mostly the shell found on the path, and checks what runAndWait reports and
 * where their output goes. A normal exit gives its status; a death by signal and a program that
 * cannot start both give nullopt.
 */
#include "platform/process_posix.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

TEST(RunAndWait, GivesTheExitStatusOrNothing) {
  const std::string sh = findOnPath("sh");
  ASSERT_FALSE(sh.empty());
  // After -c and the script, the shell takes the next argument as $0, so "a b" is $1 and $# is 1.
  // Splitting at the space would fail the test.
  const struct Row {
    const char* name;
    std::string exe;
    std::vector<std::string> args;
    std::optional<int> status;
  } rows[] = {
      {"success", sh, {"-c", "exit 0"}, 0},
      {"failure", sh, {"-c", "exit 3"}, 3},
      {"the arguments arrive as given", sh, {"-c", "[ \"$1\" = 'a b' ] && [ $# = 1 ]", "sh", "a b"}, 0},
      {"ended by a signal", sh, {"-c", "kill -KILL $$"}, std::nullopt},
      {"missing program", "/nonexistent/program", {}, std::nullopt},
      {"a file that cannot run", "/dev/null", {}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(runAndWait(row.exe, row.args), row.status) << row.name;
}

TEST(RunAndWait, DropsTheStreamsWhenAsked) {
  const std::string sh = findOnPath("sh");
  ASSERT_FALSE(sh.empty());
  // Reading standard input finds its end at once: a helper never waits on
  // this process's terminal.
  const std::vector<std::string> args{"-c", "cat; echo shown"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(runAndWait(sh, args, HelperStreams::dropped), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The same capture with default streams must see the output, which proves that the empty result
  // above came from dropping it.
  testing::internal::CaptureStdout();
  EXPECT_EQ(runAndWait(sh, {"-c", "echo shown"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

}  // namespace
