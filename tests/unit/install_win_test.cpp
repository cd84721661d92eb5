// The install under Wine, with the install folder and the shell folders
// pointed into a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/embedded.h"
#include "core/locations.h"
#include "desktop/shell.h"
#include "install/install.h"
#include "platform/env.h"
#include "platform/file_ops.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "test_env.h"
#include "win_readback.h"

namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points one of the user's shell folders elsewhere for the life of the
// object, then puts the old value back.
class RedirectedShellFolder {
 public:
  // The old value is read before the new one is set, with its type and without expanding
  // variables, so that a value such as %USERPROFILE%\Desktop goes back as it was. If there was
  // none, old_ stays empty and the destructor deletes the value instead.
  RedirectedShellFolder(const wchar_t* name, const std::string& path) : name_(name) {
    wchar_t old[1024];
    DWORD bytes = sizeof old;
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, name,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type_, old,
                     &bytes) == ERROR_SUCCESS)
      old_ = old;
    set(REG_SZ, widen(path));
  }
  ~RedirectedShellFolder() {
    if (old_)
      set(type_, *old_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, name_);
  }

 private:
  void set(DWORD type, const std::wstring& value) {
    // The size is in bytes and counts the closing null: a two-letter value takes (2 + 1) * 2 = 6
    // bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, name_, type, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  // The pointer is kept, not the text, and the destructor still needs it: pass a literal or
  // something that outlives the object.
  const wchar_t* name_;
  DWORD type_ = REG_SZ;
  std::optional<std::wstring> old_;
};

// A failed read is reported with the path but does not stop the test, since a function that
// returns a value cannot use ASSERT.
std::string fileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(readWholeFile(path, bytes).ok()) << path;
  return bytes;
}

// Gives each test an empty folder tree standing in for the user's local data, Desktop and Programs
// folders. The redirections are members, so they last from before SetUp until after TearDown and
// are undone even when a test fails.
class InstallTest : public ::testing::Test {
 protected:
  InstallTest()
      : root_(joinPath({tempDir(), "sk-install-test"})),
        local_("LOCALAPPDATA", joinPath({root_, "local"})),
        desktopFolder_(L"Desktop", joinPath({root_, "Desktop"})),
        programsFolder_(L"Programs", joinPath({root_, "Programs"})) {}

  void SetUp() override {
    // Clears what an interrupted earlier run may have left. The two shell folders are then made by
    // hand because the install does not create them.
    removeTree(root_);
    ASSERT_TRUE(createDirectories(desktop));
    ASSERT_TRUE(createDirectories(programs));
    // These checks come before any install: a fatal failure in SetUp skips the test body, so no
    // shortcut lands in the real folders when the redirection does not take hold.
    ASSERT_EQ(folderPath(SpecialFolder::desktop), desktop) << "the shell must report the redirected folders";
    ASSERT_EQ(folderPath(SpecialFolder::programs), programs);
    regDelete(kUninstallKey);
  }
  void TearDown() override {
    removeTree(root_);
    regDelete(kUninstallKey);
  }

  // A 1,536-byte program to install.
  std::string standIn() {
    const std::string path = joinPath({root_, "stand-in.exe"});
    EXPECT_TRUE(writeFileReplacing(path, std::string(1536, 'x'), true).ok());
    return path;
  }

  // Must stay the first member: members are initialized in order of declaration, and the ones
  // below build their paths from it.
  std::string root_;
  ScopedEnv local_;
  RedirectedShellFolder desktopFolder_;
  RedirectedShellFolder programsFolder_;
  const std::string desktop = joinPath({root_, "Desktop"});
  const std::string programs = joinPath({root_, "Programs"});
  const std::string menuFolder = joinPath({programs, "Tarnwick Seekwell"});
  const std::string dir = joinPath({root_, "local", "Programs", "Tarnwick Seekwell"});
  const std::string exe = joinPath({dir, "Seekwell.exe"});
};

TEST_F(InstallTest, PutsTheProgramTheLogoTheShortcutsAndTheRegistrationInPlace) {
  // The expected path is put together by the fixture, so this also proves that the install folder
  // follows the redirected LOCALAPPDATA.
  ASSERT_EQ(installDir(), dir);
  ASSERT_TRUE(doInstall({true, true}).ok());

  // doInstall() installs the running program, here the test executable itself, so that is what the
  // copy is compared with.
  const std::string program = fileBytes(*executablePath());
  EXPECT_EQ(fileBytes(exe), program);
  EXPECT_EQ(fileBytes(joinPath({dir, "logo.png"})), findEmbedded("logo.png")->data);
  EXPECT_FALSE(pathExists(exe + ".new"));

  const LinkContent start{exe, "", dir, "Find any file on your PC - tarnwick.example", exe, 0};
  // The uninstall link starts the same program as the others and differs in its arguments and
  // description.
  LinkContent uninstall = start;
  uninstall.arguments = "--uninstall";
  uninstall.description = "Remove Seekwell from this PC";
  const struct {
    std::string link;
    LinkContent content;
  } links[] = {
      {joinPath({desktop, "Seekwell.lnk"}), start},
      {joinPath({menuFolder, "Seekwell.lnk"}), start},
      {joinPath({menuFolder, "Uninstall Seekwell.lnk"}), uninstall},
  };
  for (const auto& [link, content] : links) {
    SCOPED_TRACE(link);
    EXPECT_EQ(readLink(link), content);
  }

  // The registry listing shows numbers as hexadecimal text, so the size is formatted alike:
  // 3,000,000 bytes would be 2,929 KiB, or 0xb71.
  char size[16];
  std::snprintf(size, sizeof size, "0x%x", static_cast<unsigned>(program.size() / 1024));
  // The whole map is compared, so a value too many fails as surely as one missing.
  EXPECT_EQ(regQuery(kUninstallKey),
            (std::map<std::string, RegListed>{
                {"DisplayName", {"REG_SZ", "Tarnwick Seekwell"}},
                {"DisplayVersion", {"REG_SZ", "1.3.0"}},
                {"Publisher", {"REG_SZ", "tarnwick.example"}},
                {"DisplayIcon", {"REG_SZ", exe + ",0"}},
                {"InstallLocation", {"REG_SZ", dir}},
                {"UninstallString", {"REG_SZ", "\"" + exe + "\" --uninstall"}},
                {"URLInfoAbout", {"REG_SZ", "https://www.tarnwick.example/seekwell/"}},
                {"NoModify", {"REG_DWORD", "0x1"}},
                {"NoRepair", {"REG_DWORD", "0x1"}},
                {"EstimatedSize", {"REG_DWORD", size}},
            }));
}

TEST_F(InstallTest, RepeatedWithBothOptionsOffDeletesTheShortcutsAndRewritesTheRegistration) {
  const std::string program = standIn();
  ASSERT_TRUE(installFrom(program, {true, true}).ok());
  // Wrong values are planted over the first registration, so the right ones below can only come
  // from the second install.
  ASSERT_TRUE(
      regSet(kUninstallKey, {{"EstimatedSize", std::uint32_t{99}}, {"DisplayName", std::string("x")}}).ok());

  ASSERT_TRUE(installFrom(program, {false, false}).ok());
  // Switching an option off removes what an earlier install made for it, and the menu folder goes
  // along with its links.
  EXPECT_FALSE(pathExists(joinPath({desktop, "Seekwell.lnk"})));
  EXPECT_FALSE(pathExists(menuFolder));
  EXPECT_EQ(fileBytes(exe), std::string(1536, 'x'));
  const auto values = regQuery(kUninstallKey);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->at("EstimatedSize"), (RegListed{"REG_DWORD", "0x1"})) << "1,536 bytes are one KiB";
  EXPECT_EQ(values->at("DisplayName"), (RegListed{"REG_SZ", "Tarnwick Seekwell"}));
}

TEST_F(InstallTest, TheConsoleCompanionBesideTheProgramIsInstalledWithIt) {
  const std::string companion = joinPath({dir, "Seekwell.com"});
  // Without a companion beside the source program the install still succeeds and simply copies
  // none.
  ASSERT_TRUE(installFrom(standIn(), {false, false}).ok());
  EXPECT_FALSE(pathExists(companion));
  // standIn() writes its program into root_, so this file now lies beside it and the next install
  // picks it up.
  ASSERT_TRUE(writeFileReplacing(joinPath({root_, "Seekwell.com"}), "console", true).ok());
  ASSERT_TRUE(installFrom(standIn(), {false, false}).ok());
  EXPECT_EQ(fileBytes(companion), "console");
  EXPECT_FALSE(pathExists(companion + ".new"));
}

TEST_F(InstallTest, AMissingDesktopFolderFailsItsStepYetLeavesTheProgramRemovable) {
  removeTree(desktop);
  const std::string link = joinPath({desktop, "Seekwell.lnk"});
  // The files left behind show the order of the steps: the registration and the uninstall link
  // come before the Desktop shortcut, the Start menu link to the program after it.
  EXPECT_EQ(installFrom(standIn(), {true, true}).error,
            "the program was installed, but the Desktop shortcut failed: cannot save shortcut " + link);
  EXPECT_FALSE(pathExists(desktop)) << "the shell's folders are never created";
  const auto values = regQuery(kUninstallKey);
  ASSERT_TRUE(values) << "the registration is written before the shortcuts";
  EXPECT_EQ(values->at("UninstallString"), (RegListed{"REG_SZ", "\"" + exe + "\" --uninstall"}));
  EXPECT_TRUE(pathExists(joinPath({menuFolder, "Uninstall Seekwell.lnk"})));
  EXPECT_FALSE(pathExists(joinPath({menuFolder, "Seekwell.lnk"}))) << "later steps do not run";
}

TEST_F(InstallTest, ARunningInstalledCopyStopsTheInstallAndLeavesNoNewFile) {
  const std::string program = standIn();
  ASSERT_TRUE(installFrom(program, {false, false}).ok());
  // Windows opens a running program's file without delete sharing.
  FileHandle running(
      CreateFileW(widen(exe).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // The handle must stay open during the second install. As a local it closes when the body ends,
  // before TearDown deletes the folder.
  ASSERT_TRUE(running.valid());

  // Both options are on this time, unlike in the first install, so a Desktop link could only come
  // from this attempt.
  EXPECT_EQ(installFrom(program, {true, true}).error,
            "Seekwell is open right now. Please close it, then click Install again");
  EXPECT_FALSE(pathExists(exe + ".new"));
  EXPECT_FALSE(pathExists(joinPath({desktop, "Seekwell.lnk"}))) << "later steps do not run";
}

}  // namespace
