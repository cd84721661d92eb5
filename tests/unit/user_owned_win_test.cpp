// Whose a file or folder is on Windows: the user's own, or another owner's,
// which a folder for the user alone refuses. Run under Wine, as far as Wine
// lets an owner be changed.
#include "platform/user_owned.h"

#include <gtest/gtest.h>

#include "platform/new_file.h"
#include "platform/win.h"
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The path's owner in SDDL ("O:BU"); empty when it cannot be read.
std::string ownerOf(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* text = nullptr;
  std::string owner;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                           OWNER_SECURITY_INFORMATION, &text, nullptr)) {
    owner = narrow(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  return owner;
}

// Gives the path the owner of an SDDL text; the system may refuse.
void setOwner(const fs::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                        owner, nullptr, nullptr, nullptr);
  LocalFree(descriptor);
}

class UserOwnedWin : public ScratchDirTest {};

TEST_F(UserOwnedWin, TheUsersOwnFilesAreTheirs) {
  std::ofstream(dir_ / "news.json") << "{}";
  EXPECT_TRUE(isUserOwned((dir_ / "news.json").string()));
  EXPECT_TRUE(isUserOwned(dir_.string())) << "a folder";
  EXPECT_FALSE(isUserOwned((dir_ / "missing").string()));
}

TEST_F(UserOwnedWin, AnotherOwnerIsRefused) {
  const fs::path folder = dir_ / "TarnwickSeekwell";
  fs::create_directory(folder);
  std::ofstream(dir_ / "file") << "x";
  // The built-in Users group stands for another user. Wine takes an owner
  // from the Unix owner and changes neither; Windows lets a user give away
  // nothing without the privilege to restore files.
  setOwner(folder, L"O:BU");
  setOwner(dir_ / "file", L"O:BU");
  if (ownerOf(folder) != "O:BU" || ownerOf(dir_ / "file") != "O:BU")
    GTEST_SKIP() << "the system does not let the owner be changed";
  const FileStatus status = makeUserOnlyFolder(folder.string());
  EXPECT_EQ(status.error, "open " + folder.string() + ": the folder belongs to another user");
  EXPECT_FALSE(isUserOwned((dir_ / "file").string()));
}

}  // namespace
