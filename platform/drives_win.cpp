#include "platform/drives.h"
#include "platform/win.h"

namespace {

// Asking about a removable drive without media would otherwise show the
// system's "no disk" box and wait for the user; the previous mode of the
// thread comes back on every way out.
class QuietCriticalErrors {
 public:
  QuietCriticalErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_); }
  ~QuietCriticalErrors() { SetThreadErrorMode(previous_, nullptr); }
  QuietCriticalErrors(const QuietCriticalErrors&) = delete;
  QuietCriticalErrors& operator=(const QuietCriticalErrors&) = delete;

 private:
  DWORD previous_ = 0;
};

}  // namespace

std::vector<std::string> listDrives() {
  const QuietCriticalErrors quiet;
  // The mask says which letters are assigned at all, so only those are
  // asked about; an assigned letter still has to answer to count as ready.
  const DWORD assigned = GetLogicalDrives();
  std::vector<std::string> drives;
  for (int i = 0; i < 26; ++i) {
    if (!(assigned & (1u << i))) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(root, GetFileExInfoStandard, &data)) {
      drives.push_back(std::string{static_cast<char>('A' + i), ':', '\\'});
    }
  }
  return drives;
}
