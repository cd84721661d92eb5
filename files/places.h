// Routes of places and drives, folder listing.
#pragma once

#include <httplib.h>

void handleInfo(const httplib::Request& req, httplib::Response& res);
void handleLs(const httplib::Request& req, httplib::Response& res);
