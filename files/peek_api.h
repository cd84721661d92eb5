// Route "/api/peek": the quick text preview of a file, and the kinds of
// file it reads, which the page learns from /api/info. Takes the file's
// full path in the query parameter "path", or its bytes in "path64"
// (files/requested_path.h; the first value when repeated), accepts any
// method, keeps no state and may run on any number of threads.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

// A JSON object with a short plain-text extract, always with status 200:
// {"kind":"text","text","truncated"} for a file with a plain-text
// extension (text_peek.h), the same with "doc":true and "paragraphs" (the
// line on which each paragraph of the extract starts) for an office
// document (document_peek.h), {"kind":"none"} when there is no text to show, and
// {"error","kind":"error"} when the file cannot be opened or the document
// cannot be read; 400 for a path64 that is not base64.
void handlePeek(const httplib::Request& req, httplib::Response& res);

// {"documents","text"}: the extensions, lower-case without their dot, of
// the office documents and of the plain-text files whose text handlePeek
// shows; any other file gets {"kind":"none"}.
nlohmann::json peekedExtensions();
