/*
 * Turns random bytes into a hex token, two digits for each byte.
 */
#include "core/token.h"

#include "platform/random.h"

std::string toHex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // 0x3F gives '3' from its upper four bits, then 'f'.
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::optional<std::string> makeApiToken() {
  unsigned char bytes[16];
  if (!secureRandomBytes(bytes, sizeof bytes)) return std::nullopt;
  return toHex(bytes, sizeof bytes);
}
