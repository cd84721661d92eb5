/*
 * Checks the SHA-256 hasher against known digests, with input fed whole and in pieces. It also
 * checks the order of calls: create, any number of updates, then one finish, after which the
 * hasher refuses more. A move hands the running state to the new object.
 */
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/hex.h"

namespace {

// Failures come back as words that no hex digest can equal, so a failed comparison names the step.
// Empty input skips the loop and hashes nothing.
std::string hashInPieces(const std::string& input, size_t piece) {
  std::optional<Sha256> hasher = Sha256::create();
  if (!hasher) return "no hasher";
  for (size_t pos = 0; pos < input.size(); pos += piece) {
    if (!hasher->update(input.data() + pos, std::min(piece, input.size() - pos))) return "update failed";
  }
  const std::optional<Sha256Digest> digest = hasher->finish();
  return digest ? hexText(*digest) : "finish failed";
}

TEST(Sha256, KnownVectors) {
  // 4097 is 64 * 64 + 1, so each piece starts one byte further into a 64-byte block than the one
  // before.
  const struct Row {
    const char* name;
    std::string input;
    size_t piece;
    const char* digest;
  } rows[] = {
      {"empty", "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks, byte by byte", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a, pieces across block edges", std::string(1000000, 'a'), 4097,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"a million a, one piece", std::string(1000000, 'a'), 1000000,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) EXPECT_EQ(hashInPieces(row.input, row.piece), row.digest) << row.name;
}

TEST(Sha256, TakesNothingAfterFinish) {
  std::optional<Sha256> hasher = Sha256::create();
  ASSERT_TRUE(hasher);
  ASSERT_TRUE(hasher->finish());
  EXPECT_FALSE(hasher->update("x", 1));
  EXPECT_FALSE(hasher->finish());
}

TEST(Sha256, MovedHasherKeepsItsState) {
  std::optional<Sha256> first = Sha256::create();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->update("ab", 2));
  Sha256 moved = std::move(*first);
  // The moved-from hasher must refuse, while the new one adds "c" to the "ab" already taken and
  // gives the digest of "abc".
  EXPECT_FALSE(first->finish());
  ASSERT_TRUE(moved.update("c", 1));
  const std::optional<Sha256Digest> digest = moved.finish();
  ASSERT_TRUE(digest);
  EXPECT_EQ(hexText(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
