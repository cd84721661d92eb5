// Finding one byte string inside another, with the fastest search at hand
// on each system (the C library's memmem where it has one).
#pragma once

#include <string_view>

// True when needle occurs in haystack, compared byte for byte. An empty
// needle occurs in every text.
bool containsBytes(std::string_view haystack, std::string_view needle);
