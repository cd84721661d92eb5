// Route "/api/file": a file's bytes, for the preview's pictures, media and
// PDFs. Takes the file's full path in the query parameter "path", or its
// bytes in "path64" (files/requested_path.h; the first value when
// repeated), accepts any method, keeps no state and may run on any number
// of threads.
#pragma once

#include <httplib.h>

// The file's bytes with standard file serving: Last-Modified, conditional
// requests, byte ranges (one, several, unsatisfiable), HEAD, streaming.
// 404 "cannot open" when the path cannot be opened, 400 "not a file" for a
// folder or anything that is not a regular file, 400 for a path64 that is
// not base64.
void handleFile(const httplib::Request& req, httplib::Response& res);
