// Route "/api/ls": the sub-folders of one folder, for the folder picker,
// or the drives. Keeps no state and may run on several request threads at
// once.
#pragma once

#include <httplib.h>

// Any method, query parameter "path" or "path64" (files/requested_path.h;
// absent or empty lists the drives): {"dirs","parent","path"}, or for a
// folder that cannot be read {"dirs":[],"error","path"} with the path as
// given, status 200; 400 for a path64 that is not base64. A name, path or
// parent that is not valid UTF-8 comes again as its bytes in base64:
// "dirs64":[[place in dirs, bytes]...], "path64", "parent64".
void handleLs(const httplib::Request& req, httplib::Response& res);
