// The hits of the last search, kept for export once it ends: the search
// stream stores them, export reads a copy. Searches are numbered in the
// order they start; a search that a newer one has replaced never stores
// its hits over the newer one's, however late it ends. Safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "search/records.h"

// Starts a new search's turn: empties the kept list and returns the new
// search's number. With `dropped`, the hits taken out of the list are
// moved there for the caller to free when it suits: 150,000 hits took a
// search some 6 ms to free before its first hit could go out.
std::uint64_t beginLastResults(std::vector<Result>* dropped = nullptr);

// Keeps `hits` as the last results when `search` is still the newest
// number handed out; else leaves the list alone.
void keepLastResults(std::uint64_t search, std::vector<Result> hits);

// A copy of the kept hits (empty before any search has stored them).
std::vector<Result> lastResultsSnapshot();
