#include "files/places.h"

#include "core/reply.h"

void handleInfo(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

void handleLs(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

