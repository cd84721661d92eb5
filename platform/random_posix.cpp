/*
 * Fills the buffer from getrandom, looping because a call may deliver fewer bytes than asked or be
 * interrupted.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

bool secureRandomBytes(void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
