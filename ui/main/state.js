'use strict';
// ======================================================================
// State: what more than one section of the page reads
// ======================================================================
// The page's scripts share one scope; what they share lives here, each
// field written by the one section named beside it and only read by the
// others. What a section keeps for itself stays in that section.
const state = {
  // /api/info's reply (version, home, drives, places); written at start-up.
  info: {},
  // The folders the next search looks in; written by the search panel.
  roots: [],
  // Every hit of the search shown, in arrival order (a HitStore): the
  // search panel starts a new one for each search, the stream reader
  // appends to it.
  results: new HitStore(),
  // The ids of the hits shown, filtered and in the table's order (a
  // Uint32Array): the view model's.
  view: new Uint32Array(0),
  // In a duplicates search, where each group's run of hits begins in
  // `view`, the groups in the view's order, and after them the view's
  // length (a Uint32Array); empty otherwise. The view model's.
  groupStarts: new Uint32Array(0),
  // The column the view is sorted by ('n', 'd', 's', 'm', 'x') or null for
  // arrival order, and 1 or -1 for its direction; written by the view model.
  sortK: null,
  sortDir: 1,
  // The id of the hit under the cursor of the keys, the one last chosen,
  // and where it stands in `view` right now (-1 for both when none); and
  // the ids of every hit chosen (a Set), shown in the view. Written by the
  // view model, as the results table asks.
  selId: -1,
  selIdx: -1,
  picked: new Set(),
  // The search under way (its stream), or null; written by the search panel.
  stream: null,
  // The criteria of the search whose hits `results` holds, or null: what its
  // hits matched is marked from these, not from the form, which may have
  // changed since. Written by the search panel, as is `isDup`, whether that
  // search looks for duplicates.
  searchCrit: null,
  isDup: false,
  // Whether the preview panel is shown; written by the preview.
  pvOn: true,
};
