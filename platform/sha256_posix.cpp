/*
 * Hashes through an OpenSSL EVP context; a failed update or any finish frees it, and the null left
 * behind makes later calls fail.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace {

EVP_MD_CTX* ctx(void* state) { return static_cast<EVP_MD_CTX*>(state); }

}  // namespace

std::optional<Sha256> Sha256::create() {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  if (!c) return std::nullopt;
  // Taking ownership before initialising lets the early return below free the context.
  Sha256 hasher(c);
  if (EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) return std::nullopt;
  return hasher;
}

bool Sha256::update(const void* data, std::size_t size) {
  if (!state_) return false;
  if (EVP_DigestUpdate(ctx(state_), data, size) == 1) return true;
  release();
  return false;
}

std::optional<Sha256Digest> Sha256::finish() {
  if (!state_) return std::nullopt;
  Sha256Digest digest;
  unsigned int length = 0;
  const bool ok = EVP_DigestFinal_ex(ctx(state_), digest.data(), &length) == 1 && length == digest.size();
  release();
  if (!ok) return std::nullopt;
  return digest;
}

void Sha256::release() {
  // EVP_MD_CTX_free accepts null, so finished or moved-from hashers can be released again.
  EVP_MD_CTX_free(ctx(state_));
  state_ = nullptr;
}
