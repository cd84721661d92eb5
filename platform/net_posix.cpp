/*
 * Describes errno, where POSIX socket calls leave their error.
 */
#include "platform/net.h"

#include <cerrno>

#include "platform/os_error.h"

std::string lastNetworkError() { return errorReason(errno); }
