// A line that holds a text, ignoring case, cut to a short view around its
// first match with every match marked: what the list of matches in a file
// shows for each line, and a content hit for its first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The most code points of a line shown, besides the "…" marking a cut.
inline constexpr std::size_t kMatchLineWidth = 300;
// Code points kept before the first match when a line is cut.
inline constexpr std::size_t kMatchLeadIn = 100;
struct MatchLine {
  std::int64_t number = 0;
  std::int64_t page = 0;                                // a PDF's page, from 1; 0 for other files
  std::string text;                                     // as shown, valid UTF-8
  std::vector<std::pair<std::size_t, std::size_t>> at;  // start and length in code points of `text`

  friend bool operator==(const MatchLine&, const MatchLine&) = default;
};

// The line numbered `number` when it contains needle (lower-cased per code
// point already) once lowered per code point; nullopt otherwise. With
// ignoreAccents both are also rid of their accents (appendCompared,
// platform/accent_fold.h), the needle already so, and a match holding a
// letter covers the marks folded away after it. Invalid
// bytes show as U+FFFD. A line of more than kMatchLineWidth code points is
// cut to that many, starting up to kMatchLeadIn before its first match,
// with "…" where text was left out; matches are listed left to right
// without overlapping, those partly cut off by their visible part.
std::optional<MatchLine> matchLine(std::int64_t number, std::string_view line, std::string_view needle,
                                   bool ignoreAccents = false);

// The text of matchLine's answer for a line that holds needle, without
// placing the matches: a line too short to be cut is shown whole (invalid
// bytes as U+FFFD) without being searched again. For a hit that carries its
// line; empty when the line does not hold needle after all.
std::string shownLine(std::string_view line, std::string_view needle, bool ignoreAccents);
