// The system's cryptographic random source.
#pragma once

#include <cstddef>

// Fills the buffer; false when the source failed (the buffer must then
// not be used).
bool secureRandomBytes(void* buffer, std::size_t size);
