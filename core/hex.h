// Bytes written as text: how random tokens and file digests are shown.
#pragma once

#include <span>
#include <string>

// The bytes as lower-case hexadecimal, two digits each, high nibble first.
std::string hexText(std::span<const unsigned char> bytes);
