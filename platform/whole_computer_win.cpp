/*
 * Turns the drive letters now assigned into the roots of the fixed drives, leaving the choice
 * among them to fixedDriveRoots.
 */
#include "platform/whole_computer.h"
#include "platform/win.h"

// The plain cast of GetDriveTypeW's result below relies on these values agreeing.
static_assert(static_cast<unsigned>(DriveType::removable) == DRIVE_REMOVABLE);
static_assert(static_cast<unsigned>(DriveType::fixed) == DRIVE_FIXED);
static_assert(static_cast<unsigned>(DriveType::remote) == DRIVE_REMOTE);
static_assert(static_cast<unsigned>(DriveType::ramDisk) == DRIVE_RAMDISK);

std::vector<std::string> wholeComputerPlaces() {
  // Asking for a drive's type touches no media, so no "no disk" box.
  const DWORD assigned = GetLogicalDrives();
  std::vector<LetteredDrive> drives;
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A: a mask of 0x5 gives A and C, and the 0 of a failed call gives none.
    if (!(assigned & (1u << i))) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
    drives.push_back({static_cast<char>('A' + i), static_cast<DriveType>(GetDriveTypeW(root))});
  }
  return fixedDriveRoots(drives);
}

std::vector<std::string> wholeComputerLeftOut() { return {}; }
