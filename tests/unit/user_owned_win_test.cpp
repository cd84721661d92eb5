// The user's own folders and files on Windows, read back through the
// system's own security calls: the folder made is the user's alone, one
// that others may change is closed to them, and another owner is refused.
// Run under Wine, as far as Wine keeps access lists and owners.
#include "platform/user_owned.h"

#include <gtest/gtest.h>

#include "platform/win.h"
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/unit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A security descriptor as text (SDDL), with the user's SID written "ME".
class Sddl {
 public:
  explicit Sddl(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
      return;
    wchar_t* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
            nullptr)) {
      text_ = narrow(text);
      LocalFree(text);
    }
    LocalFree(descriptor);
    const std::string me = userSid();
    for (size_t at; !me.empty() && (at = text_.find(me)) != std::string::npos;)
      text_.replace(at, me.size(), "ME");
  }
  const std::string& text() const { return text_; }

  static std::string userSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    FileHandle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    wchar_t* text = nullptr;
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
      return {};
    std::string sid = narrow(text);
    LocalFree(text);
    return sid;
  }

 private:
  std::string text_;
};

// Sets the path's owner, or its access list, from SDDL text; false when the
// system refuses.
bool setSecurity(const fs::path& path, const wchar_t* sddl, SECURITY_INFORMATION what) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.wstring().c_str()), SE_FILE_OBJECT,
                                            what, owner, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

// Whether an entry of the path's access list lets anyone but the user, the
// system or the administrators add, remove or change what it holds.
bool othersMayChange(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return true;
  const std::wstring me = widen(Sddl::userSid());
  bool open = !dacl;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &sid);
    const std::wstring who = sid ? sid : L"";
    LocalFree(sid);
    const ACCESS_MASK change = GENERIC_ALL | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER | DELETE |
                               FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    if ((allowed->Mask & change) && who != me && who != L"S-1-5-18" && who != L"S-1-5-32-544") open = true;
  }
  LocalFree(descriptor);
  return open;
}

class UserOwnedWin : public ScratchDirTest {};

TEST_F(UserOwnedWin, AFolderMadeIsTheUsersAlone) {
  const fs::path folder = dir_ / "parent" / "TarnwickSeekwell";
  // A parent that passes on write access for everybody.
  fs::create_directory(folder.parent_path());
  std::wstring open = L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;" + widen(Sddl::userSid()) + L")";
  ASSERT_TRUE(setSecurity(folder.parent_path(), open.c_str(), DACL_SECURITY_INFORMATION));
  const FileStatus status = makeUserFolder(folder.string());
  ASSERT_TRUE(status.ok()) << status.error;
  // On Windows the list is protected (nothing inherited from the parent)
  // with one entry, the user's; Wine keeps only what a file's mode can
  // say, so what is checked is that nobody else may change it.
  EXPECT_FALSE(othersMayChange(folder)) << Sddl(folder).text();
  EXPECT_EQ(Sddl(folder).text().substr(0, 4), "O:ME") << "the user owns it";
  std::ofstream(folder / "news.json") << "{}";
  EXPECT_TRUE(isUserOwned((folder / "news.json").string()));
  EXPECT_FALSE(isUserOwned((folder / "missing").string()));
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(makeUserFolder((dir_ / "file").string()).ok()) << "a file in the way";
}

TEST_F(UserOwnedWin, AFolderOthersMayChangeIsClosedToThem) {
  const struct Row {
    const char* name;
    const wchar_t* dacl;
    bool closed;
  } rows[] = {
      {"everybody may write", L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;ME)", true},
      {"others may only read", L"D:P(A;OICI;FR;;;WD)(A;OICI;FA;;;ME)", false},
      {"the system and administrators", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;ME)", false},
  };
  const std::string me = Sddl::userSid();
  ASSERT_FALSE(me.empty());
  int n = 0;
  for (const Row& row : rows) {
    const fs::path folder = dir_ / std::to_string(++n);
    fs::create_directory(folder);
    std::wstring dacl = row.dacl;
    for (size_t at; (at = dacl.find(L"ME")) != std::wstring::npos;) dacl.replace(at, 2, widen(me));
    ASSERT_TRUE(
        setSecurity(folder, dacl.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION))
        << row.name;
    const std::string before = Sddl(folder).text();
    ASSERT_EQ(othersMayChange(folder), row.closed) << row.name << ": " << before;
    const FileStatus status = makeUserFolder(folder.string());
    EXPECT_TRUE(status.ok()) << row.name << ": " << status.error;
    EXPECT_FALSE(othersMayChange(folder)) << row.name << ": " << Sddl(folder).text();
    if (!row.closed) {
      EXPECT_EQ(Sddl(folder).text(), before) << row.name << ": left as it was";
    }
  }
}

TEST_F(UserOwnedWin, AnotherOwnerIsRefused) {
  const fs::path folder = dir_ / "TarnwickSeekwell";
  fs::create_directory(folder);
  std::ofstream(dir_ / "file") << "x";
  // The built-in Users group stands for another user. Wine takes a file's
  // owner from its Unix owner and changes neither.
  setSecurity(folder, L"O:BU", OWNER_SECURITY_INFORMATION);
  setSecurity(dir_ / "file", L"O:BU", OWNER_SECURITY_INFORMATION);
  if (Sddl(folder).text().substr(0, 4) != "O:BU" || Sddl(dir_ / "file").text().substr(0, 4) != "O:BU")
    GTEST_SKIP() << "the system does not let the owner be changed";
  const FileStatus status = makeUserFolder(folder.string());
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.error.find("owned by another user"), std::string::npos) << status.error;
  EXPECT_FALSE(isUserOwned((dir_ / "file").string()));
}

}  // namespace
