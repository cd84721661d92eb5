// /api/index: what the quick index covers and how far it is, and setting
// its places.
#pragma once

#include <httplib.h>

#include "index/index_places.h"
#include "index/quick_index.h"

// GET (and any method but POST): {"entries":N,"pending":N,"roots":[…],
// "state":"off"|"building"|"catching-up"|"ready","updated":MS}; "pending"
// counts the notices and scans taken but not yet applied.
// POST {"roots":[…]}: sets the places (an empty list turns the index off),
// keeps them in the configuration folder and answers the status; a body
// that is not such a list of existing absolute folders (a system interface
// such as /proc is none) gets 400 with the reason, and nothing changes.
void handleIndex(QuickIndex& index, const httplib::Request& req, httplib::Response& res);

// The places to index at start: SK_TEST_INDEX when set ("off" or anything
// but an absolute path for none, else that one folder, so that tests can
// choose), else the kept ones, else the home folder; but never a system
// interface (see withoutInterfaces), which is left out with its reason in
// `error`.
PlacesOrError startingPlaces();
