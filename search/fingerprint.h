// A fast 64-bit fingerprint of bytes, to tell different contents apart
// cheaply before a real digest decides: equal bytes always give equal
// fingerprints, different bytes almost always different ones. Not a
// cryptographic digest: contents made to collide only cost the digest.
#pragma once

#include <cstddef>
#include <cstdint>

// The fingerprint of data[0, size). The same on every target and thread.
std::uint64_t fingerprint(const char* data, std::size_t size);
