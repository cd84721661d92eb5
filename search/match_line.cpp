#include "search/match_line.h"

#include <algorithm>

#include "platform/accent_fold.h"
#include "platform/utf.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The code points [from, to) of line as valid UTF-8: the valid stretches
// copied whole, each invalid byte replaced.
std::string shownPart(std::string_view line, std::size_t from, std::size_t to) {
  std::string out;
  std::size_t index = 0;
  std::size_t pos = 0;
  std::size_t copied = 0;  // where the bytes not yet copied begin, once `from` is reached
  for (; pos < line.size() && index < to; ++index) {
    if (index == from) copied = pos;
    // ASCII, most of a line, needs no decoding.
    std::size_t length = 1;
    if (static_cast<unsigned char>(line[pos]) >= 0x80 && decodeUtf8(line, pos, length) == kInvalidCodePoint &&
        index >= from) {
      out.append(line.substr(copied, pos - copied));
      out += kReplacement;
      copied = pos + length;
    }
    pos += length;
  }
  if (index > from) out.append(line.substr(copied, pos - copied));
  return out;
}

// A line as the search compares it, with where each of its code points
// (an invalid byte counting as one) begins there: starts[k] is the byte
// offset of the fold of code point k, starts.back() the folded length. A
// code point may fold to several, or with accents ignored to none.
struct FoldedLine {
  std::string text;
  std::vector<std::size_t> starts;

  // The code point whose fold holds byte `at`, the first of those that
  // fold to nothing before it being left out.
  std::size_t holding(std::size_t at) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  }
  // The code point after a match ending at byte `at`: the marks folded
  // away after its last letter belong to it.
  std::size_t after(std::size_t at) const {
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
    while (k + 1 < starts.size() && starts[k + 1] == starts[k]) ++k;
    return k;
  }
};

FoldedLine foldLine(std::string_view line, bool ignoreAccents) {
  FoldedLine out;
  out.text.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    std::size_t length = 1;
    decodeUtf8(line, pos, length);
    out.starts.push_back(out.text.size());
    appendCompared(out.text, line.substr(pos, length), ignoreAccents);
    pos += length;
  }
  out.starts.push_back(out.text.size());
  return out;
}

}  // namespace

std::optional<MatchLine> matchLine(std::int64_t number, std::string_view line, std::string_view needle,
                                   bool ignoreAccents) {
  if (needle.empty()) return std::nullopt;
  if (toCompared(line, ignoreAccents).find(needle) == std::string::npos) return std::nullopt;
  const FoldedLine folded = foldLine(line, ignoreAccents);
  std::size_t found = folded.text.find(needle);

  // Only the matches shown are placed, in code points of the line.
  const std::size_t first = folded.holding(found);
  const std::size_t count = folded.starts.size() - 1;
  std::size_t from = 0;
  std::size_t to = count;
  if (count > kMatchLineWidth) {
    from = std::min(first - std::min(first, kMatchLeadIn), count - kMatchLineWidth);
    to = from + kMatchLineWidth;
  }
  MatchLine out;
  out.number = number;
  const std::size_t shift = from > 0 ? 1 : 0;  // the leading "…"
  if (from > 0) out.text = kEllipsis;
  out.text += shownPart(line, from, to);
  if (to < count) out.text += kEllipsis;
  for (; found != std::string::npos; found = folded.text.find(needle, found + needle.size())) {
    const std::size_t start = folded.holding(found);
    if (start >= to) break;
    const std::size_t end = folded.after(found + needle.size());
    const std::size_t visibleStart = std::max(start, from);
    if (visibleStart < end)
      out.at.emplace_back(visibleStart - from + shift, std::min(end, to) - visibleStart);
  }
  return out;
}

std::string shownLine(std::string_view line, std::string_view needle, bool ignoreAccents) {
  // No more bytes than the width means no more code points either.
  if (line.size() <= kMatchLineWidth) return shownPart(line, 0, kMatchLineWidth);
  std::optional<MatchLine> shown = matchLine(0, line, needle, ignoreAccents);
  return shown ? std::move(shown->text) : std::string();
}
