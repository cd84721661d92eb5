// The three routes the setup page drives the install with. Each answers
// one JSON object; the request method is not examined.
#pragma once

#include <httplib.h>

// {"app", "installDir", "installed", "version", "website"}.
void handleSetupInfo(const httplib::Request& req, httplib::Response& res);

// Installs with the options in the body; {"ok": true}, or {"ok": false,
// "error": text}. A successful install also shows the "Seekwell is
// installed" notice, without waiting for it.
void handleSetupInstall(const httplib::Request& req, httplib::Response& res);

// Starts the installed copy, answers {"ok": true} and ends this process
// 1.5 s later, whether or not the copy started.
void handleSetupLaunch(const httplib::Request& req, httplib::Response& res);
