/*
 * Reports each write as successful and ignores deletes, touching nothing.
 */
#include "desktop/registry.h"

FileStatus regSet(const std::string&, const RegValues&) { return FileStatus::success(); }

void regDelete(const std::string&) {}
