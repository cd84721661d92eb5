// Routes of file delivery and quick text preview.
#pragma once

#include <httplib.h>

void handleFile(const httplib::Request& req, httplib::Response& res);
void handlePeek(const httplib::Request& req, httplib::Response& res);
