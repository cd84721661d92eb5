/*
 * Draws bytes from the secure source and spells them as hex.
 */
#include "core/random_token.h"

#include "core/hex.h"
#include "platform/random.h"

std::optional<std::string> makeRandomToken() {
  unsigned char bytes[16];
  if (!secureRandomBytes(bytes, sizeof bytes)) return std::nullopt;
  return hexText(bytes);
}
