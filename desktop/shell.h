// Thin wrappers over the desktop shell: opening things, message boxes and
// the user's special folders. They report almost nothing back; callers
// decide what a failure means.
#pragma once

#include <string>

// The user's special folders that Seekwell writes its shortcuts into.
enum class SpecialFolder {
  desktop,   // the user's Desktop
  programs,  // the Start menu's Programs folder
};

// Opens a file, folder or address; the outcome is not reported.
// Windows: the shell applies `verb` ("open", …) to `file`, passing it
// `params` (none when empty), as ShellExecute does.
// Linux: `file` goes to xdg-open, started and not waited for; `verb` and
// `params` are not used (xdg-open only opens), and nothing happens
// without xdg-open.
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
// empty when the system does not know it. Windows: as the shell reports
// it (moved folders included). Linux: the Desktop is $HOME/Desktop, the
// Programs folder the desktop-entry folder ($XDG_DATA_HOME/applications).
std::string folderPath(SpecialFolder folder);

// folderPath for a folder the caller is about to write into. Linux: the
// folder is created when missing, as a fresh home has no Desktop yet.
// Windows: the shell owns these folders, so a missing one stays missing
// and writing into it fails.
std::string folderToWrite(SpecialFolder folder);
