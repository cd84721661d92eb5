// GET /api/query?text=…: a query read by the search's own reader, so that
// the page can show in its filters what the query says.
#pragma once

#include <httplib.h>

// Any method. Answers {"criteria":{"name", "exts", "minSize", "maxSize",
// "dateField", "from", "to", "folders", "content"}, "tree":bool,
// "datesInTree":bool, "words":[…]}: the fields a query folds into a
// request that sets none ("tree" true when some of its tests stay outside
// them, "datesInTree" when a date test is among those), and the words a
// hit's name holds where the query found it (nameWordsOf); or {"error",
// "at"} for a query that cannot be read, "at" counting the code points
// before the fault.
void handleQuery(const httplib::Request& req, httplib::Response& res);
