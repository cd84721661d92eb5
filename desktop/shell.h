// Thin wrappers over the desktop shell: opening things, message boxes and
// the user's special folders. They report almost nothing back; callers
// decide what a failure means.
#pragma once

#include <string>

// Folder numbers for folderPath.
inline constexpr int kFolderDesktop = 16;   // the user's Desktop
inline constexpr int kFolderPrograms = 2;   // the Start menu's Programs folder

// Opens a file, folder or address with the verb ("open") and optional
// parameters (none when empty). The outcome is not reported.
// Linux: hands the file to xdg-open.
void shellExec(const std::string& verb, const std::string& file, const std::string& params);

// A Yes/No question; true only when the user chose Yes. False when the box
// cannot be shown. Blocks the calling thread until answered.
// Linux: zenity or kdialog when present, else false (the question goes to
// standard error).
bool confirmBox(const std::string& caption, const std::string& text);

// An information box with one OK button; blocks until dismissed.
// Linux: zenity or kdialog when present, else standard error.
void messageBox(const std::string& caption, const std::string& text);

// The current path of one of the user's special folders, never created;
// empty when the system does not know the number. Linux: the Desktop is
// $HOME/Desktop, the Programs folder the desktop-entry folder
// ($XDG_DATA_HOME/applications).
std::string folderPath(int folder);

// folderPath for a folder the caller is about to write into. Linux: the
// folder is created when missing, as a fresh home has no Desktop yet.
// Windows: the shell owns these folders, so a missing one stays missing
// and writing into it fails.
std::string folderToWrite(int folder);
