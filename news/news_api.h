// The two news routes. /api/news fetches the vendor's feed for the page,
// announces at most one new item as a tray notice and records what it
// announced; /api/news/read records messages as read. Both may run on
// several request threads at once: one lock, held from loading to saving
// the state file, keeps their changes from interleaving.
#pragma once

#include <httplib.h>

#include <string>

// GETs `newsURL` + "?v=" + appVersion (within 10 s, at most 512 KiB of
// body). Answers {"error":"offline","ok":false} when no response came,
// {"error":"bad feed","ok":false} when it did not decode, neither reading
// nor writing the state then; else the feed for the page with "current",
// "update", "read" (as loaded) and "unread". The notice is shown on a
// thread of its own unless the first "quiet" parameter is "1".
void handleNews(const std::string& newsURL, const httplib::Request& req, httplib::Response& res);

// Body {"ids":[texts]}: appends each id not yet read, in order; entries
// that are not texts are passed over and an unreadable body adds nothing.
// Always answers {"ok":true}.
void handleNewsRead(const httplib::Request& req, httplib::Response& res);
