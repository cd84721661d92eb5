// Route "/api/ls": the sub-folders of one folder, for the folder picker,
// or the drives. Keeps no state and may run on several request threads at
// once.
#pragma once

#include <httplib.h>

// Any method, query parameter "path" (first value; absent or empty lists
// the drives): {"dirs","parent","path"}, or for a folder that cannot be
// read {"dirs":[],"error","path"} with the path as given, status 200.
void handleLs(const httplib::Request& req, httplib::Response& res);
