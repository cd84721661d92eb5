// Where the page can look: /api/info (name, version, drives, home folder
// and the standard folders under it, the kinds of file whose text the
// preview shows) and /api/ls (the sub-folders of one folder for the folder
// picker, or the drives). Both keep no state and may run on several
// request threads at once.
#pragma once

#include <httplib.h>

// Any method: {"app","drives","home","places","preview","version",
// "website"}, worked out afresh on every call; never fails. "preview" is
// {"documents","text"}: the extensions, lower-case without their dot, of
// the office documents and the plain-text files that /api/peek reads.
void handleInfo(const httplib::Request& req, httplib::Response& res);

// Any method, query parameter "path" (first value; absent or empty lists
// the drives): {"dirs","parent","path"}, or for a folder that cannot be
// read {"dirs":[],"error","path"} with the path as given, status 200.
void handleLs(const httplib::Request& req, httplib::Response& res);
