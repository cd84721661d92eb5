#include "platform/net.h"

#include <cerrno>
#include <cstring>

std::string lastNetworkError() { return std::strerror(errno); }
