// Random tokens, for whatever must not be guessed: the API token the page
// presents, the names of launch files, the boundaries of multipart replies.
#pragma once

#include <optional>
#include <string>

// 16 bytes from the cryptographic random source as 32 lower-case hex
// digits, high nibble first; nullopt when the source fails (a predictable
// token must never be used instead).
std::optional<std::string> makeRandomToken();
