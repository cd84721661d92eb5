// The loopback HTTP server's way of serving connections: a thread for
// each, a cap on their number, bounded requests and time-outs.
#pragma once

#include <httplib.h>

#include <functional>

// Serves each connection on a thread of its own, at most 256 at a time, with
// bounded requests (1 MiB body, 100 headers of 8 KiB, a 64 KiB address),
// 30 s for a request to arrive and 60 s for a stalled reply to move again.
// While more than 128 are open, a connection that has gone 3 s without a
// whole request is closed; at 256, the one that has waited longest for its
// request gives way to a new one, which is refused (closed at once, after
// calling `onRefused` on the listening thread) only when every open
// connection is busy with a request. Event streams stay open for hours as
// long as their client reads. The environment variable
// SK_TEST_SERVER_TIMEOUT (whole seconds), when set, replaces both time-outs
// so that tests need not wait them out.
void configureServer(httplib::Server& server, std::function<void()> onRefused);
