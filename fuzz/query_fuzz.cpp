// Queries as the name box and --query take them: any text is read or
// refused with a place inside it, and what is read always builds a matcher.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/matcher.h"
#include "search/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ParsedQuery parsed = parseQuery(text, Day{2026, 3, 11});
  if (parsed.error) {
    if (parsed.error->at > text.size()) std::abort();
    return 0;
  }
  Criteria c;
  if (foldQuery(parsed, c).error) std::abort();
  const MatcherOrError built = newMatcher({.Folders = true, .Query = std::string(text)});
  if (!built.matcher) std::abort();
  const FileInfo info{.size = 7};
  built.matcher->matchQuery("a.pdf", "/x/a.pdf", info);
  return 0;
}
