// The options of `seekwell search`: the page's criteria written as
// command-line options, and how the hits are to be printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "search/records.h"

struct SearchOptions {
  enum class Sort { none, name, size, modified };
  enum class Output { paths, json, count };
  Criteria criteria;
  Sort sort = Sort::none;
  Output output = Output::paths;
  bool print0 = false;      // paths end with NUL, not a line break, and are written as they are
  bool showErrors = false;  // each folder that cannot be read is said on standard error
  bool help = false;
};

// Reads the arguments that follow "search". Options apply in their order
// (--criteria replaces the whole record, so options after it override its
// keys); the remaining arguments are the roots, relative ones taken from
// `currentFolder`, which is also the root when none is given. nullopt with
// the reason in `error` for an unknown option, a missing or bad value.
std::optional<SearchOptions> parseSearchOptions(const std::vector<std::string>& args,
                                                const std::string& currentFolder, std::string& error);

// What `seekwell --help` prints: the options, made from the table that
// reads them.
const std::string& searchUsage();
