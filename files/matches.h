// Where a file matched: the lines of a plain-text file, or the paragraphs
// of an office document, that contain a text, ignoring case, each cut to a
// short view around its first match with every match marked.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/match_line.h"

// The most lines one answer lists.
inline constexpr std::size_t kMaxMatchLines = 200;
// A longer line of a text file, or paragraph of a document, is looked at in
// pieces of at most this many bytes as cutIntoPieces (platform/utf.h) cuts
// it, each listed under the line's number, so that no more than a piece is
// held; a match across two pieces is not seen.
inline constexpr std::size_t kMatchPieceBytes = 1024 * 1024;
// The most bytes of a text file read; past them `more` is set.
inline constexpr std::int64_t kMatchFileBytes = 200 * 1024 * 1024;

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
