// The search as one HTTP request: /api/search streams the hits, progress
// and the closing event; /api/stop cancels the current search. At most one
// search is current in the process; its hits go to the last results
// (search/last_results.h) once it ends.
#pragma once

#include <httplib.h>

#include "search/folder_source.h"

// GET /api/search?q=<Criteria JSON>[&packed=1][&indexonly=1]: 400 "bad
// query" when q cannot be read or packed or indexonly is neither 0 nor 1,
// else an event stream of "r", "p", and "done" (or one "e"); with packed=1
// the "r" events hold their hits packed (appendPackedResultListJson in
// search/records.h). The folders are read from what `picker` offers, else
// from the disk; "done" then says "indexed":true, and "catchingUp":true
// while the index is being reconciled with the disk. With indexonly=1 a
// search that the index cannot answer whole (folders it does not offer, a
// text inside files, duplicates) is refused with a plain-text 409 before
// it replaces the current search, which goes on.
void handleSearch(const FolderPicker& picker, const httplib::Request& req, httplib::Response& res);

// Any method: cancels the current search, if any; answers {"ok":true}.
void handleStop(const httplib::Request& req, httplib::Response& res);
