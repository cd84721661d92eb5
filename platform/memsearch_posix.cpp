#include "platform/memsearch.h"

#include <string.h>

bool containsBytes(std::string_view haystack, std::string_view needle) {
  // glibc's memmem skips through the text with a table built per call and
  // beats the searchers of the C++ library on file contents.
  return needle.empty() || memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}
