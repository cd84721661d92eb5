'use strict';
// ======================================================================
// Results view model: the hits shown, in their order, and the one chosen
// ======================================================================
// Writes `view`, `groupStarts`, `sortK`, `sortDir`, `selIdx` and `selId`
// of the state; draws nothing.

// The hits shown in their order, a list of hit ids (a Uint32Array), the
// first part of a buffer that grows as hits are merged in. The view is
// this list, or in a duplicates search this list with each group's hits
// gathered (groupedIds).
let viewRoom = new Uint32Array(0);
let sortedView = viewRoom;
function setView(ids, length) {
  viewRoom = ids;
  sortedView = ids.subarray(0, length);
}
// Room in the buffer for `length` ids, those in the sorted list kept.
function makeViewRoom(length) {
  if (length <= viewRoom.length) return;
  const next = new Uint32Array(Math.max(length, 4096, Math.ceil(viewRoom.length * 1.5)));
  next.set(sortedView);
  viewRoom = next;
}
const NO_GROUPS = new Uint32Array(0);
// The view from the sorted list, which stays as it is for the next merge:
// a duplicates search's groups are gathered again after each call that
// merges hits in, one pass over the list, since a newcomer that sorts
// before its group's copies moves the whole group.
function gatherView() {
  if (state.isDup) {
    const { ids, starts } = groupedIds(sortedView);
    state.view = ids;
    state.groupStarts = starts;
  } else {
    state.view = sortedView;
    state.groupStarts = NO_GROUPS;
  }
}

// The order the view is kept in, or null for arrival order: a column's key
// ('g' for the duplicate group) and a direction. Ties keep arrival order in
// either direction.
function viewOrder() {
  if (state.sortK) return { k: state.sortK, dir: state.sortDir };
  if (state.isDup) return { k: 'g', dir: 1 };
  return null;
}
function compareKeys(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}
// The texts of the folder and type columns come from a table that many
// hits share: the table, and each hit's place in it by id (for the hits
// before `upTo`); null for the other columns.
function sharedTexts(k, upTo) {
  const store = state.results;
  if (k === 'd') return { table: store.lowerFolders, of: store.folderOf };
  if (k === 'x') return { table: store.exts, of: store.extsTo(upTo) };
  return null;
}
// A hit's key in column k by its id (for the hits before `upTo`): a text
// for the name, folder and type, else a number ('g' the duplicate group).
function columnKey(k, upTo) {
  const store = state.results;
  const shared = sharedTexts(k, upTo);
  if (shared) {
    const { table, of } = shared;
    return (id) => table[of[id]];
  }
  if (k === 'n') {
    const lower = store.lowerNames;
    return (id) => lower[id];
  }
  const column = k === 's' ? store.sizes : k === 'm' ? store.modified : store.groups;
  return (id) => column[id];
}
// How two hits before `upTo` compare by the view's order (ascending; 0
// when they tie), for placing newcomers among the hits already sorted.
function comparer(order, upTo) {
  const key = columnKey(order.k, upTo);
  return (a, b) => compareKeys(key(a), key(b));
}
// Each text's rank among `texts` in character-code order (equal texts
// share one).
function textRanks(texts) {
  const all = new Uint32Array(texts.length);
  for (let i = 0; i < all.length; i++) all[i] = i;
  const sorted = sortIdsByText(all, (i) => texts[i], 1);
  const rank = new Uint32Array(texts.length);
  for (let i = 1; i < sorted.length; i++) {
    rank[sorted[i]] = rank[sorted[i - 1]] + (texts[sorted[i]] === texts[sorted[i - 1]] ? 0 : 1);
  }
  return rank;
}
// The ids (in arrival order, all before `upTo`) sorted by the view's order.
// Where more hits than folders (or extensions) are sorted, the folders are
// ranked and the hits sorted by their folder's rank, a number.
function sortedIds(ids, order, upTo) {
  const { k, dir } = order;
  const shared = sharedTexts(k, upTo);
  if (shared && ids.length >= shared.table.length) {
    const rank = textRanks(shared.table);
    const { of } = shared;
    return sortIdsByNumber(ids, (id) => rank[of[id]], dir);
  }
  const key = columnKey(k, upTo);
  return shared || k === 'n' ? sortIdsByText(ids, key, dir) : sortIdsByNumber(ids, key, dir);
}

// Whether a hit's folder, a "/" and its name, lower-cased, hold the filter
// text, without joining them for every hit: a filter without "/" lies in
// the folder or in the name; one with "/" may also run from the end of the
// folder, over the "/" between, into the start of the name. `verdicts`
// keeps each folder's part, worked out once for the view being built: true
// when its path holds the filter, else the starts of a name that would
// complete it.
function filterTest(filter, verdicts) {
  const store = state.results;
  const lower = store.lowerNames;
  const slashes = [];
  for (let at = filter.indexOf('/'); at >= 0; at = filter.indexOf('/', at + 1)) slashes.push(at);
  for (let f = verdicts.length; f < store.lowerFolders.length; f++) {
    const path = store.lowerFolders[f];
    verdicts.push(path.includes(filter) ||
      slashes.filter((at) => path.endsWith(filter.slice(0, at))).map((at) => filter.slice(at + 1)));
  }
  const of = store.folderOf;
  return (id) => {
    const verdict = verdicts[of[id]];
    if (verdict === true) return true;
    const name = lower[id];
    return name.includes(filter) || verdict.some((start) => name.startsWith(start));
  };
}
// The ids from `from` to `to` that the filter lets through, in order.
function idsBetween(from, to, filter) {
  const ids = new Uint32Array(to - from);
  const gone = removedIds();
  if (!filter && gone.size === 0) {
    for (let i = 0; i < ids.length; i++) ids[i] = from + i;
    return ids;
  }
  const passes = filter ? filterTest(filter, built.verdicts) : () => true;
  let n = 0;
  for (let id = from; id < to; id++) if (passes(id) && !gone.has(id)) ids[n++] = id;
  return ids.slice(0, n);
}

// What the view was last built from. While hits stream, a redraw takes in
// only those that arrived since: sorting every hit again four times a
// second froze the page for a fifth of a second at 300,000 hits.
let built = null;

function rebuildView(filter, order) {
  const upTo = state.results.length;
  const ids = idsBetween(0, upTo, filter);
  const shown = order ? sortedIds(ids, order, upTo) : ids;
  setView(shown, shown.length);
}
// Merges the hits from `from` to `to`, which arrived after those in the
// view, into it in place.
function mergeIn(from, to, filter, order) {
  const fresh = idsBetween(from, to, filter);
  const length = sortedView.length;
  makeViewRoom(length + fresh.length);
  if (order) layIn(sortedIds(fresh, order, to), length, comparer(order, to), order.dir);
  else viewRoom.set(fresh, length);
  setView(viewRoom, length + fresh.length);
}
// Lays the sorted newcomers `fresh` into the view's buffer, whose first
// `length` ids are sorted, from the back; on equal keys an older hit stays
// first, which is where a stable sort of the whole list puts it. Hits that
// sort after every older one cost no moves.
function layIn(fresh, length, compare, dir) {
  const view = viewRoom;
  let end = length; // view[0, end): older hits not yet in their final place
  for (let j = fresh.length - 1; j >= 0; j--) {
    const id = fresh[j];
    let lo = 0;
    let hi = end;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (dir * compare(view[mid], id) > 0) hi = mid;
      else lo = mid + 1;
    }
    // The older hits that sort after this newcomer move up by one place
    // for it and for every newcomer before it, all at once.
    view.copyWithin(lo + j + 1, lo, end);
    view[lo + j] = id;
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
    mergeIn(built.upTo, upTo, filter, order);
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
  let complete = true;
  if (same) {
    complete = extendView(filter, order);
  } else {
    built = { source: results, filter, sortK, sortDir, isDup, upTo: results.length, verdicts: [] };
    rebuildView(filter, order);
  }
  gatherView();
  return complete;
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
  return state.selIdx >= 0 && state.selIdx < state.view.length && state.picked.size > 0;
}
// The hit a range chosen with Shift runs from.
let anchorId = -1;
function moveCursor(i) {
  state.selIdx = i;
  state.selId = i >= 0 ? state.view[i] : -1;
}
// Chooses the hit at place i of the view alone, or none for -1.
function setSelection(i) {
  moveCursor(i);
  anchorId = state.selId;
  state.picked = new Set(i >= 0 ? [state.selId] : []);
}
// Chooses the hits from the anchor to place i of the view, and no others.
function extendSelection(i) {
  const at = anchorId >= 0 ? state.view.indexOf(anchorId) : -1;
  if (at < 0) return setSelection(i);
  moveCursor(i);
  state.picked = new Set(state.view.subarray(Math.min(at, i), Math.max(at, i) + 1));
}
// Adds the hit at place i to the hits chosen, or takes it out.
function toggleSelection(i) {
  moveCursor(i);
  anchorId = state.selId;
  if (!state.picked.delete(state.selId)) state.picked.add(state.selId);
}
function selectAll() {
  if (state.view.length === 0) return;
  if (state.selIdx < 0) moveCursor(0);
  state.picked = new Set(state.view);
}
// The ids chosen, in the view's order.
function chosenIds() {
  const { picked, view } = state;
  if (picked.size <= 1) return [...picked];
  const ids = [];
  for (let i = 0; i < view.length && ids.length < picked.size; i++) if (picked.has(view[i])) ids.push(view[i]);
  return ids;
}
function chosenCount() {
  return state.picked.size;
}
// The hits chosen, in the view's order.
function pickedHits() {
  return chosenIds().map((id) => state.results.hit(id));
}
// The hit at place i of the view, as the page reads a hit.
function viewHit(i) {
  return state.results.hit(state.view[i]);
}
// Chooses these hits (ids in the view, in its order) together, the cursor
// on the first.
function pickIds(ids) {
  setSelection(ids.length > 0 ? state.view.indexOf(ids[0]) : -1);
  state.picked = new Set(ids);
}
// Chooses the hits at places `from` to `to` (not included) of the view, the
// cursor on the first: alone, or `besides` those chosen.
function pickPlaces(from, to, besides) {
  const kept = besides ? state.picked : new Set();
  setSelection(from);
  for (let i = from; i < to; i++) kept.add(state.view[i]);
  state.picked = kept;
}
// Hits that left the disk (moved to the recycle bin), by id, and the store
// they are of: the view leaves them out from then on.
let removed = new Set();
let removedFrom = null;
function removedIds() {
  return removedFrom === state.results ? removed : new Set();
}
function removeIds(ids) {
  if (removedFrom !== state.results) {
    removed = new Set();
    removedFrom = state.results;
  }
  for (const id of ids) {
    removed.add(id);
    state.picked.delete(id);
  }
  built = null;
}
// The hits of the search that are still there.
function keptCount() {
  return state.results.length - removedIds().size;
}
function clearSelection() {
  setSelection(-1);
}
// A rebuilt view moves the chosen hits' rows with them: whatever the user
// then opens or copies is the files they chose. A filter that hides one
// takes it out of the selection; the preview keeps showing it. The cursor
// moves to the first hit still chosen when its own is hidden.
function followSelection() {
  const { view, picked } = state;
  let kept = picked;
  if (picked.size === 1) {
    const [id] = picked;
    if (view.indexOf(id) < 0) kept = new Set();
  } else if (picked.size > 1) {
    kept = new Set();
    for (const id of view) if (picked.has(id)) kept.add(id);
  }
  state.picked = kept;
  let at = state.selId >= 0 ? view.indexOf(state.selId) : -1;
  if (at < 0 && kept.size > 0) at = view.findIndex((id) => kept.has(id));
  moveCursor(at);
}
