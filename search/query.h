// The query language of the name box and of `seekwell search --query`:
// words, "phrases", wildcards, key:value filters, "|" (or) and "!" (not),
// read into the fields of a search request where those can say it and into
// a small tree of tests per entry where they cannot. Pure functions: the
// day that "today" means is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/criteria_terms.h"
#include "search/records.h"

// One test of a query, or a combination of them.
struct QueryNode {
  enum class Kind : unsigned char {
    all,       // every child
    any,       // at least one child
    negate,    // not its one child
    name,      // `text` somewhere in the entry's own name
    wildcard,  // the whole name matches `text`, "*" and "?" standing for any run and any one character
    path,      // `text` somewhere in the entry's full path
    ext,       // the name's last extension is one of `exts`
    size,      // a file's size within [minSize, maxSize]; a bound of -1 is none
    date,      // the time `field` names within the days [from, to]; an empty day is no bound
    folder,    // the entry is a folder
    file,      // the entry is a file
  };
  Kind kind = Kind::all;
  std::vector<QueryNode> children{};
  std::string text{};               // name, wildcard, path: as written
  std::vector<std::string> exts{};  // ext: lower case, no dot, sorted, each once
  std::int64_t minSize = -1;
  std::int64_t maxSize = -1;
  DateField field = DateField::modified;
  std::string from{};  // YYYY-MM-DD, the first day included
  std::string to{};    // YYYY-MM-DD, the last day included

  friend bool operator==(const QueryNode&, const QueryNode&) = default;
};

struct QueryError {
  std::string message;
  size_t at = 0;  // the byte of the text where the fault lies

  friend bool operator==(const QueryError&, const QueryError&) = default;
};

// A query read, or why it cannot be. `content` is the text a file must
// hold (content:"…", allowed once and never under "|" or "!"), kept apart
// because it is searched after every other test has passed.
struct ParsedQuery {
  std::optional<QueryNode> tree{};  // an "all" node; none when the text holds no test
  std::string content{};
  size_t contentAt = 0;  // where content: stands
  std::optional<QueryError> error{};
};

// Reads a query. Terms apart by white space must all hold; "a|b" holds
// when either does ("|" binds closer than the space); "!" before a term
// negates it. A plain word must be in the name (ignoring case unless the
// request matches case), as the contains mode's words are; a word holding
// "*" or "?" is a wildcard over the whole name; "…" quotes a phrase (and
// keeps "*", "?", "|", "!" and ":" literal). Filters: ext:pdf;docx,
// size:>10mb (also <, >=, <=, a..b, a bare size for exactly that; units K,
// M, G with or without B, powers of 1024), dm: and dc: (modified, created:
// today, yesterday, thisweek (Monday to Sunday), 2026, 2026-03, 2026-03-01,
// or a..b of those, either end open), path:word, folder: and file: (only
// folders or files, with an optional word for the name), content:"text".
// A word before ":" that names no filter is a plain word. `today` is the
// local date that "today", "yesterday" and "thisweek" count from.
ParsedQuery parseQuery(std::string_view text, const Day& today);

// A query folded into a request: what stays a tree of tests, or why the
// two cannot go together.
struct FoldedQuery {
  std::optional<QueryNode> tree{};  // none when the fields say everything
  std::optional<QueryError> error{};
};

// Folds a query's tests into `base` where its fields can say them exactly
// (plain words into a contains name, and the top-level ext, size, date,
// file and content filters into fields still empty); what they cannot say
// (a "|", a "!", a phrase, a wildcard, a path word, a second filter of a
// kind) stays in the tree. Folders is turned on when the tree may take a
// folder. An error when content is asked both ways (`base` then unusable).
FoldedQuery foldQuery(const ParsedQuery& query, Criteria& base);

// The words and phrases, as written, that an entry's name holds where the
// tree found it: its name tests (folder: and file: words too) in every
// alternative that no "!" is over. What a page marks in a hit's name;
// wildcards and path words are not among them.
std::vector<std::string> nameWordsOf(const QueryNode& tree);

// True when the tree holds a test of that kind anywhere.
bool treeHolds(const QueryNode& tree, QueryNode::Kind kind);

// True when the query asks for a text inside files (content:), which a
// search reads from the disk whatever lists the folders.
bool queryReadsContent(std::string_view text);

// The code points of text[0, at): the place a page shows the fault at.
size_t codePointsBefore(std::string_view text, size_t at);
