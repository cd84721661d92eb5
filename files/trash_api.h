// /api/trash: moving files and folders the page names to the system's
// recycle bin (desktop/trash.h), each on its own, each outcome said.
#pragma once

#include <httplib.h>

// POST {"paths":[…]}, each entry a path as text, or an object with "path"
// or "path64" as files/requested_path.h reads them. Only an absolute path
// naming an existing regular file or real folder is taken: a link, a
// junction, a device or anything else is refused with its reason, as is a
// missing item. Answers {"results":[{"path","ok","error"}…]} in the order
// asked ("error" empty when ok; "path64" too for a path that is not
// UTF-8); 400 for a body without such a list or an entry that is neither
// form, 405 for another method.
void handleTrash(const httplib::Request& req, httplib::Response& res);
