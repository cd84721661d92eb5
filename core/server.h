// The loopback HTTP server's way of serving connections: a thread for
// each, a cap on their number, bounded requests and time-outs.
#pragma once

#include <httplib.h>

// Serves each connection on a thread of its own, at most 256 at a time, with
// bounded requests (1 MiB body, 100 headers of 8 KiB, a 64 KiB address),
// 30 s for a request to arrive and 60 s for a stalled reply to move again.
// Event streams stay open for hours as long as their client reads. The
// environment variable SK_TEST_SERVER_TIMEOUT (whole seconds), when set,
// replaces both time-outs so that tests need not wait them out.
void configureServer(httplib::Server& server);
