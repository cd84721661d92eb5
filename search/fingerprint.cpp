#include "search/fingerprint.h"

#include <cstring>

namespace {

// Odd 64-bit constants with well-mixed bits; any such would do.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t rotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Both targets are little-endian, so a plain load reads the same value on
// each; fingerprints never leave the process anyway.
std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t mix(std::uint64_t acc, std::uint64_t word) {
  return rotateLeft(acc + word * kPrime2, 31) * kPrime1;
}

}  // namespace

std::uint64_t fingerprint(const char* data, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  // Four independent lanes keep the multiplier busy on long runs.
  std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  std::size_t pos = 0;
  for (; pos + 32 <= size; pos += 32) {
    lanes[0] = mix(lanes[0], load64(p + pos));
    lanes[1] = mix(lanes[1], load64(p + pos + 8));
    lanes[2] = mix(lanes[2], load64(p + pos + 16));
    lanes[3] = mix(lanes[3], load64(p + pos + 24));
  }
  std::uint64_t h = static_cast<std::uint64_t>(size) * kPrime3;
  for (const std::uint64_t lane : lanes) h = rotateLeft(h ^ mix(0, lane), 27) * kPrime1 + kPrime3;
  for (; pos + 8 <= size; pos += 8) h = rotateLeft(h ^ mix(0, load64(p + pos)), 27) * kPrime1 + kPrime3;
  for (; pos < size; ++pos) h = rotateLeft(h ^ (p[pos] * kPrime3), 11) * kPrime1;
  // Every input bit reaches every output bit.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}
