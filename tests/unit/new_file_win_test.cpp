// The access lists of what the current user alone may open, read back as
// other Windows programs see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/new_file.h"
#include "platform/user_only_win.h"
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include "tests/unit/scratch_dir.h"

namespace {

struct Access {
  bool protectedList = false;       // inherits nothing from the folder above
  std::vector<std::wstring> users;  // whom each entry allows, in order
  std::vector<BYTE> flags;          // each entry's inheritance flags
};

std::optional<Access> accessOf(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
    return std::nullopt;
  Access access;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  access.protectedList = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; list && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    access.flags.push_back(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
    wchar_t* sid = nullptr;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE &&
        ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, &sid)) {
      access.users.push_back(sid);
      LocalFree(sid);
    } else {
      access.users.push_back(L"(not an allowing entry)");
    }
  }
  LocalFree(descriptor);
  return access;
}

// Wine keeps no access lists of files: it answers with one made from the
// Unix mode, which always lets the system in and is never protected. What
// it shows is still whether anyone but the user and the system may enter.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class UserOnlyWinTest : public ScratchDirTest {
 protected:
  // Only the user is let in (under Wine, the system too).
  void expectUserAlone(const std::filesystem::path& path) const {
    const std::optional<Access> access = accessOf(path);
    ASSERT_TRUE(access) << path;
    std::vector<std::wstring> expected{me_};
    if (underWine()) {
      expected.insert(expected.begin(), L"S-1-5-18");
    } else {
      EXPECT_TRUE(access->protectedList) << path << ": its own list, whatever the folder's";
    }
    EXPECT_EQ(access->users, expected) << path;
  }

  const std::wstring me_ = userOf(GetCurrentProcess());
};

TEST_F(UserOnlyWinTest, AFolderAndAFileLetTheUserAloneIn) {
  ASSERT_FALSE(me_.empty());
  const std::filesystem::path folder = dir_ / "private";
  ASSERT_TRUE(makeUserOnlyFolder(folder.string()).ok());
  CreatedFile own = NewFile::create((folder / "own").string(), FileAccess::userOnly);
  ASSERT_TRUE(own.file) << own.status.error;
  own.file.reset();
  expectUserAlone(folder);
  expectUserAlone(folder / "own");
  if (!underWine()) {
    EXPECT_EQ(accessOf(folder)->flags, std::vector<BYTE>{OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE})
        << "what is created inside inherits it";
  }
}

TEST_F(UserOnlyWinTest, AFolderThereAlreadyLosesWhatItInherited) {
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(makeUserOnlyFolder((dir_ / "file").string()).ok()) << "a file is no folder";
  if (underWine()) GTEST_SKIP() << "Wine does not change the mode of a folder for its access list";
  const std::filesystem::path folder = dir_ / "older";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(makeUserOnlyFolder(folder.string()).ok());
  expectUserAlone(folder);
  CreatedFile inherited = NewFile::create((folder / "inherited").string());
  ASSERT_TRUE(inherited.file) << inherited.status.error;
  inherited.file.reset();
  const std::optional<Access> access = accessOf(folder / "inherited");
  ASSERT_TRUE(access);
  EXPECT_EQ(access->users, std::vector<std::wstring>{me_});
}

}  // namespace
