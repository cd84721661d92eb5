#include "platform/memsearch.h"

#include <algorithm>
#include <cstring>
#include <functional>

bool containsBytes(std::string_view haystack, std::string_view needle) {
  // mingw-w64's C library has no memmem. A single byte is what memchr is
  // made for; longer needles skip ahead with a byte table (256 entries for
  // char, cheap to build per call).
  if (needle.empty()) return true;
  if (needle.size() == 1) return std::memchr(haystack.data(), needle[0], haystack.size()) != nullptr;
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  return std::search(haystack.begin(), haystack.end(), searcher) != haystack.end();
}
