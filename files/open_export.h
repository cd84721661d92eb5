// Handing hits to the desktop: /api/open opens a hit, shows it selected in
// the file manager or opens a web address; /api/export writes the hits of
// the last finished search to a new CSV file in the user's Documents
// folder and shows it selected. Both may run on several request threads at
// once; export holds the last results' lock only while copying the hits.
#pragma once

#include <httplib.h>

// Body {"path","mode"} or {"path64","mode"} (files/requested_path.h;
// anything unreadable counts as empty texts). Mode "url" opens `path` only
// when it begins with "https://"; "folder" shows it selected; any other
// mode opens it. Answers {"ok":true}, or 400 for a path64 that is not
// base64.
void handleOpen(const httplib::Request& req, httplib::Response& res);

// Body {} exports every hit; {"runs":[[first,last],…],"of":count} only the
// hits numbered first to last (in arrival order, from 0) of each run, the
// runs ascending and apart, when the last search found `count` hits (the
// list the page numbered). Answers {"ok":true,"path"} once the file is
// written and closed, else {"error","ok":false}: no hits, runs that are
// not as described or number hits of another list, the file could not be
// created, or writing or closing it failed (the partial file is then
// removed). A name already
// taken, by an export in the same second for instance, is never replaced:
// " (2)", " (3)"… go before ".csv".
void handleExport(const httplib::Request& req, httplib::Response& res);
