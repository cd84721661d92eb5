// Random tokens: the API token the page presents, and the launch codes.
#pragma once

#include <optional>
#include <string>

// 16 bytes from the cryptographic random source as 32 lower-case hex
// digits, high nibble first; nullopt when the source fails (a predictable
// token must never be used instead).
std::optional<std::string> makeApiToken();

// Bytes as lower-case hexadecimal, high nibble first.
std::string toHex(const unsigned char* bytes, size_t size);
