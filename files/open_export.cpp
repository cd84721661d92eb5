#include "files/open_export.h"

#include "core/reply.h"

void handleOpen(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

void handleExport(const httplib::Request&, httplib::Response& res) { replyText(res, 501, "not implemented yet"); }

