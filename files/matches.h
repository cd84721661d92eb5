// Where a file matched: the lines of a plain-text file, or the paragraphs
// of an office document, that contain a text, ignoring case, each cut to a
// short view around its first match with every match marked.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The most lines one answer lists.
inline constexpr std::size_t kMaxMatchLines = 200;
// The most code points of a line shown, besides the "…" marking a cut.
inline constexpr std::size_t kMatchLineWidth = 300;
// Code points kept before the first match when a line is cut.
inline constexpr std::size_t kMatchLeadIn = 100;
// A longer line of a text file, or paragraph of a document, is looked at in
// pieces of at most this many bytes as cutIntoPieces (platform/utf.h) cuts
// it, each listed under the line's number, so that no more than a piece is
// held; a match across two pieces is not seen.
inline constexpr std::size_t kMatchPieceBytes = 1024 * 1024;
// The most bytes of a text file read; past them `more` is set.
inline constexpr std::int64_t kMatchFileBytes = 200 * 1024 * 1024;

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

struct Matches {
  std::vector<MatchLine> lines;
  bool more = false;  // lines that contain the text were left out
};

// Route "/api/matches": the query parameters "path" (or "path64",
// files/requested_path.h), "text" and "accents" ("false" ignores accents
// as a search's criteria do; first values when repeated) and any method;
// 400 for a path64 that is not base64. Answers {"lines":[{"n","t","at"}],
// "more"} for a plain-text file (the quick preview's extensions; a leading
// byte-order mark dropped, lines numbered from 1), an office document
// (paragraphs and cells numbered in order from 1) or a PDF (its lines
// numbered in order from 1, each with "p", its page), or {"error": message}
// for an empty text, a file that cannot be opened, a document that cannot
// be read, or any other kind of file; always with status 200.
void handleMatches(const httplib::Request& req, httplib::Response& res);
