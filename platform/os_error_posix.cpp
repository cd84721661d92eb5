#include "platform/os_error.h"

#include <cerrno>
#include <system_error>

std::string lastErrorReason() { return std::generic_category().message(errno); }
