/*
 * Gets errno texts from the standard library's generic error category.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <system_error>

std::string errorReason(int code) { return std::generic_category().message(code); }

std::string lastErrorReason() { return errorReason(errno); }
