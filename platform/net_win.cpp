/*
 * Describes the calling thread's last Winsock error, from WSAGetLastError.
 */
#include "platform/net.h"

#include "platform/os_error.h"
#include "platform/win.h"

#include <winsock2.h>

std::string lastNetworkError() { return errorReason(WSAGetLastError()); }
