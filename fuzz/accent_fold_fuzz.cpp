// Texts from files and names, searched ignoring accents: the finder, which
// folds only around the characters that can fold to ASCII, answers as
// folding the whole text does, and the lines of /api/matches place every
// match inside the line shown.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/matches.h"
#include "platform/accent_fold.h"
#include "search/lowered_find.h"

// The first byte says how many of the next bytes are the needle (as typed);
// the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = std::min<std::size_t>(data[0] % 16, bytes.size());
  const std::string needle = toUnaccented(bytes.substr(0, split), true);
  const std::string_view text = bytes.substr(split);
  if (needle.empty()) return 0;
  std::string scratch;
  const bool found = LoweredFinder(needle, true).contains(text, scratch);
  if (found != (toUnaccented(text, true).find(needle) != std::string::npos)) std::abort();
  const std::optional<MatchLine> line = matchLine(1, text, needle, true);
  if (line.has_value() != found) std::abort();
  if (line) {
    std::size_t shown = 0;
    for (std::size_t pos = 0; pos < line->text.size(); ++shown) {
      const auto b = static_cast<unsigned char>(line->text[pos]);
      pos += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    for (const auto& [start, length] : line->at) {
      if (length == 0 || start + length > shown) std::abort();
    }
  }
  return 0;
}
