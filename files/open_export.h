// Routes of opening files and folders, CSV export.
#pragma once

#include <httplib.h>

void handleOpen(const httplib::Request& req, httplib::Response& res);
void handleExport(const httplib::Request& req, httplib::Response& res);
