/*
 * Checks how a user folder is read from the text of an XDG user-dirs file, without touching the
 * disk.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

namespace {

TEST(UserDirFromConfig, ReadsTheAssignmentTheDesktopWouldRead) {
  // The literals are escaped for C++ as well: in the "escapes" row the file holds a backslash
  // before the quote and two before the c, and the folder keeps one of each.
  const struct Row {
    const char* name;
    const char* config;
    const char* folder;
  } rows[] = {
      {"relative to home", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/me/Docs"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/me"},
      {"blanks around", "  XDG_DOCUMENTS_DIR = \"$HOME/My Docs\"  # mine\n", "/home/me/My Docs"},
      {"escapes", "XDG_DOCUMENTS_DIR=\"/srv/a\\\"b\\\\c\"", "/srv/a\"b\\c"},
      {"last assignment counts", "XDG_DOCUMENTS_DIR=\"/first\"\nXDG_DOCUMENTS_DIR=\"/second\"\n", "/second"},
      {"among other folders",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/D\"\n"
       "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       "/home/me/D"},
      {"relative path ignored", "XDG_DOCUMENTS_DIR=\"Docs\"", ""},
      {"unquoted ignored", "XDG_DOCUMENTS_DIR=$HOME/Docs", ""},
      {"commented out", "# XDG_DOCUMENTS_DIR=\"/srv/docs\"", ""},
      {"other key only", "XDG_DOCUMENTS_DIRX=\"/srv/docs\"\nXDG_DESKTOP_DIR=\"/srv/desk\"", ""},
      {"empty file", "", ""},
  };
  for (const Row& row : rows) {
    // DOCUMENTS stands for the key XDG_DOCUMENTS_DIR, and the last argument replaces $HOME. An
    // empty result means no usable assignment.
    EXPECT_EQ(userDirFromConfig(row.config, "DOCUMENTS", "/home/me"), row.folder) << row.name;
  }
}

}  // namespace
