// Routes of file delivery and quick text preview. Both take the file's
// full path in the query parameter "path" (the first value when repeated),
// accept any method, keep no state and may run on any number of threads.
#pragma once

#include <httplib.h>

// The file's bytes with standard file serving: Last-Modified, conditional
// requests, byte ranges (one, several, unsatisfiable), HEAD, streaming.
// 404 "cannot open" when the path cannot be opened, 400 "not a file" for a
// folder or anything that is not a regular file.
void handleFile(const httplib::Request& req, httplib::Response& res);

// A JSON object with a short plain-text extract, always with status 200:
// {"kind":"text","text","truncated"} for a file with a plain-text
// extension (text_peek.h), the same with "doc":true for an office document
// (document_peek.h), {"kind":"none"} when there is no text to show, and
// {"error","kind":"error"} when the file cannot be opened or the document
// cannot be read.
void handlePeek(const httplib::Request& req, httplib::Response& res);
