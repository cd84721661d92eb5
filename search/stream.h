// The search as one HTTP request: /api/search streams the hits, progress
// and the closing event; /api/stop cancels the current search. At most one
// search is current in the process; the hits of the last finished one are
// kept for export.
#pragma once

#include <httplib.h>

#include <vector>

#include "search/records.h"

// GET /api/search?q=<Criteria JSON>: 400 "bad query" when q cannot be
// read, else an event stream of "r", "p", and "done" (or one "e").
void handleSearch(const httplib::Request& req, httplib::Response& res);

// Any method: cancels the current search, if any; answers {"ok":true}.
void handleStop(const httplib::Request& req, httplib::Response& res);

// A copy of the hits of the last search that ended with "done", taken
// under the search lock.
std::vector<Result> lastResultsSnapshot();
