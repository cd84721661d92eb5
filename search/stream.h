// The search as one HTTP request: /api/search streams the hits, progress
// and the closing event; /api/stop cancels the current search. At most one
// search is current in the process; its hits go to the last results
// (search/last_results.h) once it ends.
#pragma once

#include <httplib.h>

#include "search/folder_source.h"

// GET /api/search?q=<Criteria JSON>[&packed=1|2][&indexonly=1][&order=N]:
// 400 "bad query" when q cannot be read, packed is not 0, 1 or 2,
// indexonly is neither 0 nor 1, or order is not a number,
// else an event stream of "r", "p", and "done" (or one "e"); with packed=1
// the "r" events hold their hits packed (appendPackedResultListJson in
// search/records.h), with packed=2 packed with each line sent once
// (SentLines there). The folders are read from what `picker` offers, else
// from the disk; "done" then says "indexed":true, and "catchingUp":true
// while the index is being reconciled with the disk, and
// "contentIndexed":true when a search for text inside files left unread the
// files that the content index proved cannot hold it. With indexonly=1 a
// search that the index cannot answer whole (folders it does not offer, a
// text inside files, duplicates) is refused with a plain-text 409 before
// it replaces the current search, which goes on. A search whose order is
// below that of one already taken (a page numbers its searches as it sends
// them; they may arrive out of that order) never replaces it: a 409, or an
// "e" event when the later one came in while this one's reply started.
void handleSearch(const FolderPicker& picker, const httplib::Request& req, httplib::Response& res);

// Any method: cancels the current search, if any; answers {"ok":true}.
void handleStop(const httplib::Request& req, httplib::Response& res);
