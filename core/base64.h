// Bytes written as base64 text: how a name that is not valid UTF-8 is
// carried in JSON, and how a request names such a path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The standard alphabet (A-Z a-z 0-9 + /) with "=" padding, as browsers'
// btoa writes it.
std::string base64Text(std::string_view bytes);

// The bytes base64Text wrote; nullopt for anything else: a character
// outside the alphabet (white space included), a length that is not a
// multiple of four, misplaced padding, or bits left over after the last
// byte (so each byte string has one spelling).
std::optional<std::string> fromBase64(std::string_view text);
