'use strict';
// ======================================================================
// Results view model: the hits shown, in their order, and the one chosen
// ======================================================================
// Writes `view`, `sortK`, `sortDir`, `selIdx` and `selHit` of the state;
// draws nothing.

// Lower-cased keys are worked out once per hit: a sort or a filter over
// hundreds of thousands of hits would otherwise repeat them at every redraw.
function filterKey(hit) {
  return hit._f || (hit._f = (hit.d + '/' + hit.n).toLowerCase());
}
// Hits of one folder arrive together and share one copy of its path, so
// the last folder's lower-cased path serves most of them; sharing it also
// makes two of them compare equal without reading their characters.
let lastFolder = null;
let lastFolderKey = '';
function folderKey(dir) {
  if (dir !== lastFolder) {
    lastFolder = dir;
    lastFolderKey = dir.toLowerCase();
  }
  return lastFolderKey;
}
// A function of its own per column: a sort calls it twice per comparison,
// millions of times, and a plain property read then costs no more than one.
const SORT_KEYS = new Map([
  ['n', (hit) => hit._n ?? (hit._n = hit.n.toLowerCase())],
  ['d', (hit) => hit._d ?? (hit._d = folderKey(hit.d))],
  ['x', (hit) => hit._x ?? (hit._x = extOf(hit.n))],
  ['s', (hit) => hit.s],
  ['m', (hit) => hit.m],
]);
// The order the view is kept in, or null for arrival order: a key per hit
// and a direction. Ties keep arrival order in either direction.
function viewOrder() {
  if (state.sortK) return { key: SORT_KEYS.get(state.sortK), dir: state.sortDir };
  if (state.isDup) return { key: (hit) => hit.g || 0, dir: 1 };
  return null;
}
function compareKeys(a, b, dir) {
  return a < b ? -dir : a > b ? dir : 0;
}
// A sorted copy of the hits; the sort is stable. Each hit keeps its key,
// so a comparison looks the two keys up: pairing every hit with its key
// made as many small arrays as there are hits, garbage at once, and a sort
// of 300,000 hits took a third longer.
function sortedHits(hits, order) {
  const { key, dir } = order;
  return hits.slice().sort((a, b) => compareKeys(key(a), key(b), dir));
}

// What the view was last built from. While hits stream, a redraw takes in
// only those that arrived since: sorting every hit again four times a
// second froze the page for a fifth of a second at 300,000 hits.
let built = null;

function rebuildView(filter, order) {
  // Without a filter or an order the view is the result list itself:
  // copying hundreds of thousands of hits while they stream would only feed
  // the garbage collector.
  const hits = filter ? state.results.filter((h) => filterKey(h).includes(filter)) : state.results;
  state.view = order ? sortedHits(hits, order) : hits;
}
// Merges `fresh`, hits that arrived after those in the view, into it in
// place. The newcomers are sorted on their own, then laid in from the back;
// on equal keys an older hit stays first, which is where a stable sort of
// the whole list puts it. Hits that sort after every older one cost no
// moves.
function mergeIn(fresh, filter, order) {
  const view = state.view;
  if (filter) fresh = fresh.filter((h) => filterKey(h).includes(filter));
  if (!order) {
    if (view !== state.results) for (const hit of fresh) view.push(hit);
    return;
  }
  fresh = sortedHits(fresh, order);
  const { key, dir } = order;
  let end = view.length; // view[0, end): older hits not yet in their final place
  view.length = end + fresh.length;
  for (let j = fresh.length - 1; j >= 0; j--) {
    const k = key(fresh[j]);
    let lo = 0;
    let hi = end;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compareKeys(key(view[mid]), k, dir) > 0) hi = mid;
      else lo = mid + 1;
    }
    // The older hits that sort after this newcomer move up by one place
    // for it and for every newcomer before it, all at once.
    view.copyWithin(lo + j + 1, lo, end);
    view[lo + j] = fresh[j];
    end = lo;
  }
}
// Hits merged into a sorted view at a time. Tens of thousands arrive
// between two redraws of a fast search; taken in one go, with a garbage
// collection landing in it, they made the page's longest pause.
const MERGE_PIECE = 2000;
// Merges the hits that arrived since the view was last extended into it,
// in pieces, for some 8 ms; true once every hit is in.
function extendView(filter, order) {
  const results = state.results;
  const until = performance.now() + 8;
  do {
    const upTo = order ? Math.min(results.length, built.upTo + MERGE_PIECE) : results.length;
    mergeIn(results.slice(built.upTo, upTo), filter, order);
    built.upTo = upTo;
  } while (built.upTo < results.length && performance.now() < until);
  return built.upTo === results.length;
}
// Brings the view up to date with the filter, the order and the hits;
// false when hits are left for another call.
function buildView(filter) {
  const { results, sortK, sortDir, isDup } = state;
  const order = viewOrder();
  const same = built && built.source === results && built.filter === filter && built.sortK === sortK &&
    built.sortDir === sortDir && built.isDup === isDup && built.upTo <= results.length;
  if (same) return extendView(filter, order);
  built = { source: results, filter, sortK, sortDir, isDup, upTo: results.length };
  rebuildView(filter, order);
  return true;
}
// Three states per column: its first order (largest and newest first for
// size and date), the other order, then arrival order again.
function cycleSort(k) {
  const first = k === 's' || k === 'm' ? -1 : 1;
  if (state.sortK !== k) {
    state.sortK = k;
    state.sortDir = first;
  } else if (state.sortDir === first) {
    state.sortDir = -first;
  } else {
    state.sortK = null;
    state.sortDir = 1;
  }
}

function selected() {
  return state.selIdx >= 0 && state.selIdx < state.view.length;
}
// Chooses the hit at place i of the view, or none for -1.
function setSelection(i) {
  state.selIdx = i;
  state.selHit = i >= 0 ? state.view[i] : null;
}
function clearSelection() {
  setSelection(-1);
}
// A rebuilt view moves the chosen hit's row with it: whatever the user
// then opens or copies is the file they chose. A filter that hides it ends
// the selection; the preview keeps showing it.
function followSelection() {
  state.selIdx = state.selHit ? state.view.indexOf(state.selHit) : -1;
  if (state.selIdx < 0) state.selHit = null;
}
