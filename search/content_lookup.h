// What a content index can tell a search before it reads a file: which
// files cannot hold the needle, so that the walk need not open them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

// Which text of a file an index entry covers: its bytes as the walk reads
// them without "docs" (every file that is not an office document or a
// PDF, and those too when "docs" is off), or a document's text (its
// paragraphs, a PDF's lines) as the walk reads it with "docs" on.
enum class ContentKind : std::uint8_t { bytes, text };

// Which files the content index proves cannot hold one needle.
class ContentCandidates {
 public:
  virtual ~ContentCandidates() = default;
  // True only when the index holds this file, of this kind, with exactly
  // this listed size and modification time, and its grams lack one of the
  // needle's: the file cannot hold the needle, and the walk need not read
  // it. False in every other case (the file must be read). Any number of
  // threads at once.
  virtual bool ruledOut(std::string_view path, std::int64_t size, std::int64_t modifiedMs,
                        ContentKind kind) const = 0;
};

// A snapshot of a content index: it stays valid and unchanged for a whole
// search, whatever the indexer does meanwhile. Any number of threads.
class ContentLookup {
 public:
  virtual ~ContentLookup() = default;
  // For one search's needle, as Matcher::content() gives it (lowered;
  // folded too when ignoreAccents): nullptr when the index cannot narrow
  // it (too short, or holding a character that no indexed run holds), so
  // that every file must be read.
  virtual std::unique_ptr<const ContentCandidates> candidates(std::string_view needle,
                                                              bool ignoreAccents) const = 0;
};
