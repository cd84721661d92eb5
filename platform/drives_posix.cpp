/*
 * Every path here hangs from one root, so nothing is probed.
 */
#include "platform/drives.h"

std::vector<std::string> listDrives() { return {"/"}; }
