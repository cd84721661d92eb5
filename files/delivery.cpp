/*
 * Answers both delivery routes with a fixed 501 text, whatever the request holds.
 */
#include "files/delivery.h"

#include "core/reply.h"

void handleFile(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

void handlePeek(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

