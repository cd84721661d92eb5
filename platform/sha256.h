// SHA-256 over data fed in pieces, computed by the system's cryptographic
// library (OpenSSL's libcrypto on Linux, CNG on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
 public:
  // A hasher that has seen nothing yet; nullopt when the library cannot
  // provide one. Each hasher belongs to one thread at a time; separate
  // hashers may run on any threads at once.
  static std::optional<Sha256> create();

  Sha256(Sha256&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
  Sha256& operator=(Sha256&& other) noexcept {
    if (this != &other) {
      release();
      state_ = other.state_;
      other.state_ = nullptr;
    }
    return *this;
  }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() { release(); }

  // Feeds the next piece. False when the library fails; the hasher is then
  // useless and finish gives nullopt.
  bool update(const void* data, std::size_t size);

  // The digest of everything fed so far; nullopt when the library failed
  // now or earlier. The hasher takes no more data afterwards.
  std::optional<Sha256Digest> finish();

 private:
  // The library's hash object (an EVP_MD_CTX or a BCRYPT_HASH_HANDLE);
  // nullptr once released or after a failure.
  explicit Sha256(void* state) : state_(state) {}
  void release();
  void* state_;
};
