// /api/index: what the quick index covers and how far it is, and setting
// its places.
#pragma once

#include <httplib.h>

#include "index/content_indexer.h"
#include "index/index_places.h"
#include "index/quick_index.h"

// GET (and any method but POST): {"computer":[…],"content":{…},"entries":N,
// "pending":N,"roots":[…],"state":"off"|"building"|"catching-up"|"ready",
// "unreadable":N,"updated":MS,"wholeComputer":B}; "roots" are the folders
// indexed, the whole computer's among them when "wholeComputer" is true;
// "computer" the folders the whole computer stands for now; "pending"
// counts the notices and scans taken but not yet applied; "unreadable" the
// folders the index could not read. "content" is the index of the text
// inside their files: {"diskBytes":N,"files":N,"pending":N,
// "residentBytes":N,"state":"off"|"building"|"ready","textBytes":N}.
// POST {"roots":[…]} or {"wholeComputer":true(,"roots":[…])}: sets the
// places (no folder and no whole computer turns the index off), keeps them
// in the configuration folder and answers the status; with "content":B
// beside them, or alone, it also turns the index of text inside files on
// or off (a body without it leaves that as it is). A body that is not such
// a list of existing absolute folders (a system interface such as /proc is
// none) gets 400 with the reason, and nothing changes.
void handleIndex(QuickIndex& index, ContentIndexer& content, const httplib::Request& req,
                 httplib::Response& res);

// Has the index cover these places, the whole computer as it is now, and
// the content index follow their choice.
void setIndexPlaces(QuickIndex& index, ContentIndexer& content, const IndexPlaces& places);

// The places to index at start: SK_TEST_INDEX when set ("off" or anything
// but an absolute path for none, else that one folder, so that tests can
// choose; whether their text is indexed is still read from the kept
// file), else the kept ones, else the whole computer on Windows and the
// home folder on Linux; but never a system interface (see
// withoutInterfaces), which is left out with its reason in `error`.
PlacesOrError startingPlaces();
