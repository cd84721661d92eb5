#include "platform/sha256.h"

#include <algorithm>

#include "platform/win.h"

#include <bcrypt.h>

namespace {

// Opening the algorithm is far slower than hashing a small file, and one
// handle may serve any number of hashes on any threads, so it is opened
// once and closed when the process ends.
class Sha256Provider {
 public:
  Sha256Provider() {
    if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) handle_ = nullptr;
  }
  ~Sha256Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Sha256Provider(const Sha256Provider&) = delete;
  Sha256Provider& operator=(const Sha256Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

BCRYPT_ALG_HANDLE provider() {
  static const Sha256Provider instance;
  return instance.get();
}

}  // namespace

std::optional<Sha256> Sha256::create() {
  const BCRYPT_ALG_HANDLE alg = provider();
  if (!alg) return std::nullopt;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // No object buffer of our own: CNG allocates and frees the hash state.
  if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) != 0) return std::nullopt;
  return Sha256(hash);
}

bool Sha256::update(const void* data, std::size_t size) {
  if (!state_) return false;
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 0x40000000));
    if (BCryptHashData(state_, bytes, piece, 0) != 0) {
      release();
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

std::optional<Sha256Digest> Sha256::finish() {
  if (!state_) return std::nullopt;
  Sha256Digest digest;
  const bool ok = BCryptFinishHash(state_, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
  release();
  if (!ok) return std::nullopt;
  return digest;
}

void Sha256::release() {
  if (state_) BCryptDestroyHash(state_);
  state_ = nullptr;
}
