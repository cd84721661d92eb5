/*
 * Checks fingerprint() on a 77-byte sample that passes through each part of its computation. The
 * value must not depend on alignment, must change with each single flipped bit and each shorter
 * length, and must equal fixed numbers on every target.
 */
#include "search/fingerprint.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::uint64_t of(const std::string& bytes) { return fingerprint(bytes.data(), bytes.size()); }

// Lengths that end in each part of the computation: whole 32-byte blocks,
// 8-byte words after them and single bytes after those.
const std::string kSample = [] {
  // 77 = 2 * 32 + 8 + 5: two whole blocks, one word and five single bytes.
  std::string s;
  for (int i = 0; i < 77; ++i) s += static_cast<char>(i * 37 + 11);
  return s;
}();

TEST(Fingerprint, DependsOnTheBytesOnlyNotOnWhereTheyLie) {
  // Shifts 0 to 7 cover every position relative to an 8-byte boundary.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    const std::string moved = std::string(shift, 'x') + kSample;
    EXPECT_EQ(fingerprint(moved.data() + shift, kSample.size()), of(kSample)) << "shifted by " << shift;
  }
}

TEST(Fingerprint, EveryBitFlipAndEveryLengthGivesAnotherValue) {
  // One set serves both loops, so all 1 + 77 * 8 + 77 = 694 values must differ from each other,
  // not just from the sample's.
  std::set<std::uint64_t> seen = {of(kSample)};
  for (std::size_t byte = 0; byte < kSample.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = kSample;
      flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
      EXPECT_TRUE(seen.insert(of(flipped)).second) << "byte " << byte << " bit " << bit;
    }
  }
  for (std::size_t length = 0; length < kSample.size(); ++length) {
    EXPECT_TRUE(seen.insert(of(kSample.substr(0, length))).second) << "length " << length;
  }
  EXPECT_NE(of(std::string(40, '\0')), of(std::string(41, '\0'))) << "trailing zero bytes count";
}

TEST(Fingerprint, IsTheSameOnEveryTarget) {
  // Fixed results catch a dependence on byte order or type widths, and any change to the
  // algorithm.
  EXPECT_EQ(of(""), 0x1570c1e563e4e7f0ULL);
  EXPECT_EQ(of(kSample), 0xf060402b66700e42ULL);
}

}  // namespace
