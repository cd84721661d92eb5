/*
 * Carries out desktop requests by running helper programs found on PATH. The two box functions
 * share dialog(), which yields an exit status or -1 when no dialog could run, and each falls back
 * to standard error in its own way. The folder functions build paths from the environment and the
 * data directory.
 */
#include "desktop/shell.h"

#include <cstdio>
#include <vector>

#include "desktop/display_posix.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_posix.h"

namespace {

// Runs a program found on PATH and waits for it; its exit status, or -1
// when it is missing or could not run.
int runFromPath(const std::string& program, const std::vector<std::string>& args) {
  const std::string exe = findOnPath(program);
  if (exe.empty()) return -1;
  return runAndWait(exe, args).value_or(-1);
}

// Shows a dialog through zenity or kdialog; the exit status of the first
// one that could be run, or -1.
int dialog(const std::vector<std::string>& zenityArgs, const std::vector<std::string>& kdialogArgs) {
  // Without a display neither program is tried, and -1 sends the caller to its fallback.
  if (!hasGraphicalDisplay()) return -1;
  int status = runFromPath("zenity", zenityArgs);
  // Only a negative status leads to kdialog. Zenity's status 1 for No is an answer, and asking
  // again would show the question twice.
  if (status < 0) status = runFromPath("kdialog", kdialogArgs);
  return status;
}

}  // namespace

void shellExec(const std::string&, const std::string& file, const std::string&) {
  const std::string opener = findOnPath("xdg-open");
  if (!opener.empty()) startProcess(opener, {file});
}

bool confirmBox(const std::string& caption, const std::string& text) {
  const int status = dialog({"--question", "--title=" + caption, "--text=" + text, "--no-markup"},
                            {"--title", caption, "--yesno", text});
  // Printed only when no dialog ran; after a No the user has already seen the question.
  if (status < 0) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return status == 0;
}

void messageBox(const std::string& caption, const std::string& text) {
  const int status = dialog({"--info", "--title=" + caption, "--text=" + text, "--no-markup"},
                            {"--title", caption, "--msgbox", text});
  // Unlike confirmBox, any nonzero status prints, so the message is not lost when a dialog program
  // starts but fails.
  if (status != 0) std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::string folderPath(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::desktop: {
      const std::string home = getEnv("HOME");
      return home.empty() ? "" : joinPath({home, "Desktop"});
    }
    case SpecialFolder::programs: {
      const std::string data = localAppDataDir();
      return data.empty() ? "" : joinPath({data, "applications"});
    }
  }
  return "";
}

std::string folderToWrite(SpecialFolder folder) {
  const std::string path = folderPath(folder);
  // The path is returned whatever the outcome here, so a folder that could not be made shows up
  // when the caller writes.
  if (!path.empty()) createDirectories(path);
  return path;
}
