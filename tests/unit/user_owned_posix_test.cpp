// Whose a file is on Linux, links included. It needs root, which can give
// a file to another user.
#include "platform/user_owned.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The test runs only as user 0, so this id is always someone else's.
constexpr uid_t kOtherUser = 65534;
const bool kCanGiveAway = geteuid() == 0;

// lchown changes a link itself, where chown would follow it and give away the target. A failed
// assertion returns from this helper only, and the calling test goes on.
void giveAway(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path; }

class UserOwnedPosix : public ScratchDirTest {};

TEST_F(UserOwnedPosix, FilesOfAnotherUserAreNotTheUsers) {
  if (!kCanGiveAway) GTEST_SKIP() << "needs root to give a file to another user";
  std::ofstream(dir_ / "own") << "x";
  std::ofstream(dir_ / "other") << "x";
  giveAway(dir_ / "other");
  // Created by root and not given away, so only its target is another user's.
  fs::create_symlink(dir_ / "other", dir_ / "own-link-to-other");
  fs::create_symlink(dir_ / "own", dir_ / "other-link-to-own");
  // Here the link is the other user's and its target stays root's: either one being foreign makes
  // the answer false.
  giveAway(dir_ / "other-link-to-own");
  const struct Row {
    const char* name;
    bool own;
  } rows[] = {
      {"own", true},      {"other", false}, {"own-link-to-other", false}, {"other-link-to-own", false},
      {"missing", false},
  };
  for (const Row& row : rows) EXPECT_EQ(isUserOwned((dir_ / row.name).string()), row.own) << row.name;
}

}  // namespace
