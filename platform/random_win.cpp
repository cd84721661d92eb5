/*
 * Asks CNG's system-preferred generator, which needs no algorithm handle; status zero means
 * success.
 */
#include "platform/random.h"

#include "platform/win.h"

#include <bcrypt.h>

bool secureRandomBytes(void* buffer, std::size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
