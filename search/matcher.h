// A search request compiled once into the tests the walk puts to every
// folder entry: name, exclusion, and type, size and date.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dirlist.h"
#include "search/criteria_terms.h"
#include "search/records.h"

namespace re2 {
class RE2;
}

struct MatcherOrError;
struct QueryTest;

// Read-only once built: the walker threads share one without locking.
// Candidate text is lower-cased into a per-thread buffer, so no test
// allocates once a thread has warmed up.
class Matcher {
 public:
  // True when the entry's own name (never a path) matches the name and
  // mode of the request; an empty or blank name matches everything.
  bool matchName(std::string_view name) const;

  // True when the entry's full path contains one of the exclusion
  // fragments, ignoring case.
  bool excluded(std::string_view fullPath) const;

  // Every test but the name's, which matchName makes: the folder rule, or
  // a file's extension (read from `name`) and size bounds; then the date
  // bounds against the chosen time in `info`.
  bool matchTypeSizeDate(std::string_view name, const FileInfo& info) const;

  // The tests of the request's query that its fields cannot say (a "|",
  // a "!", a phrase, a wildcard, a path word…), put to the entry's own
  // name, its full path and its information; true when there are none.
  // Asked after matchTypeSizeDate.
  bool matchQuery(std::string_view name, std::string_view fullPath, const FileInfo& info) const;

  // True when folders may be hits: the request's Folders, or its query
  // asking for folders.
  bool reportsFolders() const { return folders_; }

  // The lower-cased text a file must contain, without accents when
  // ignoresAccents(); empty when none is asked for.
  const std::string& content() const { return content_; }

  // True when names and contents are compared without their accents.
  bool ignoresAccents() const { return ignoreAccents_; }

  // True when office documents are searched by their text for content().
  bool docs() const { return docs_; }

  // True when a file's information decides whether it matches: a size or
  // date bound, or content to read (whose size bounds the reading).
  // A query's tree is taken to, rather than looked through for its tests.
  bool testsFileInfo() const {
    return minSize_ > 0 || maxSize_ > 0 || fromMs_ || toMs_ || !content_.empty() || query_;
  }

 private:
  friend MatcherOrError newMatcher(const Criteria& criteria);
  Matcher() = default;

  NameMode mode_ = NameMode::contains;  // of the plain modes; re_ answers the others
  bool matchCase_ = false;
  bool ignoreAccents_ = false;
  bool folders_ = false;
  bool useCreated_ = false;
  std::int64_t minSize_ = 0;
  std::int64_t maxSize_ = 0;
  std::string name_;                    // trimmed, lower-cased unless matchCase_, unaccented if asked
  std::vector<std::string> words_;      // name_ split at white space, for contains
  std::shared_ptr<const re2::RE2> re_;  // regex and wildcard modes
  std::vector<std::string> exts_;       // sorted, unique, lower case, no dot
  std::optional<std::int64_t> fromMs_;  // inclusive
  std::optional<std::int64_t> toMs_;    // exclusive
  std::string content_;
  bool docs_ = false;
  std::vector<std::string> excl_;
  std::shared_ptr<const QueryTest> query_;  // none when the fields say the whole request
};

struct MatcherOrError {
  std::optional<Matcher> matcher;
  std::string error;                  // set when matcher is empty
  std::optional<size_t> errorAt = {};  // a query's fault: code points before it
};

// Prepares everything that depends only on the request, its query (read
// with "today" in the local time zone) folded into its fields where they
// can say it. Fails when the query cannot be read ("query: <reason>", with
// errorAt; without it for a wildcard too long for the engine), or when the name's pattern does not compile: a syntax fault in
// mode "regex" (a blank name compiles nothing), or in either pattern mode a
// pattern too large for the engine. That error reads "error parsing regexp:
// <reason>: `<part>`", the part taken from the user's own pattern.
MatcherOrError newMatcher(const Criteria& criteria);
