// Route "/api/info": what the page needs to know at its start. Keeps no
// state and may run on several request threads at once.
#pragma once

#include <httplib.h>

// Any method: {"app","drives","home","places","preview","version",
// "website"}: the name, the drives, the home folder and the standard
// folders under it that exist, the kinds of file whose text the preview
// shows (peekedExtensions), the version and the vendor's site. Worked out
// afresh on every call; never fails.
void handleInfo(const httplib::Request& req, httplib::Response& res);
