'use strict';
// ======================================================================
// Duplicates: the groups gathered in the view, their header rows, what
// their extra copies waste, and picking those copies
// ======================================================================
// Every copy but one of a group is space the disk could have back.
//
// In a duplicates search each group's hits stand together in the view, in
// a run, and the table draws a header row before each run. The header rows
// are no hits: the view holds hits alone, so that choosing, counting,
// moving the cursor and exporting never meet one; only the table's rows
// count them. A table row r is then either the header of group k (r equal
// to groupStarts[k] + k) or the hit at place r - k - 1 of the view.

// The ids given (a view in its order) with each group's hits gathered
// where its first one stands: the groups in the order of their first hits,
// the hits of each in the order given. So a sort by a column orders the
// groups by the copy that sorts first and the copies within each group,
// and never mixes two groups. Returns the ids and where each group's run
// begins, with the ids' length after the last.
function groupedIds(ids) {
  const { groups, maxGroup } = state.results;
  // Each group's place in the order of first hits, counted from 1 (0 for
  // a group not met yet), and then the hits of each place.
  const placeOf = new Uint32Array(maxGroup + 1);
  const sizes = new Uint32Array(ids.length + 1);
  let count = 0;
  for (let i = 0; i < ids.length; i++) {
    const g = groups[ids[i]];
    if (placeOf[g] === 0) placeOf[g] = ++count;
    sizes[placeOf[g]]++;
  }
  const starts = new Uint32Array(count + 1);
  for (let k = 1; k <= count; k++) starts[k] = starts[k - 1] + sizes[k];
  const next = starts.slice(0, count);
  const out = new Uint32Array(ids.length);
  for (let i = 0; i < ids.length; i++) out[next[placeOf[groups[ids[i]]] - 1]++] = ids[i];
  return { ids: out, starts };
}

function groupCount() {
  return Math.max(0, state.groupStarts.length - 1);
}
// The last group shown whose first hit's place in the view, plus `perGroup`
// for each group before it, is at most `at`; -1 when the view has no
// groups. Hits are placed with 0 per group, table rows with 1 (a header).
function lastGroupFrom(at, perGroup) {
  const starts = state.groupStarts;
  let lo = 0;
  let hi = groupCount();
  if (hi === 0) return -1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >>> 1;
    if (starts[mid] + mid * perGroup <= at) lo = mid;
    else hi = mid;
  }
  return lo;
}
// The group (k-th shown, from 0) whose run holds place i of the view, or -1.
function groupOfHit(i) {
  return lastGroupFrom(i, 0);
}
// The group whose rows (its header and its hits) hold table row r, or -1.
function groupAtRow(r) {
  return lastGroupFrom(r, 1);
}
// The table's rows: the hits and a header for each group.
function tableRows() {
  return state.view.length + groupCount();
}
// The table row of the hit at place i of the view.
function rowOfHit(i) {
  return i + groupOfHit(i) + 1;
}
// Whether table row r is the header of group k (as groupAtRow found it).
function isGroupHeader(r, k) {
  return k >= 0 && r === state.groupStarts[k] + k;
}
// The hit nearest to table row r in the direction `dir` (1 down, -1 up):
// that row's own hit, or past a header the first hit of its group going
// down and the last of the group before going up (the first hit of all
// when none is above). A place in the view.
function hitNearRow(r, dir) {
  const k = groupAtRow(r);
  if (!isGroupHeader(r, k)) return r - k - 1;
  const start = state.groupStarts[k];
  return dir < 0 && k > 0 ? start - 1 : start;
}

// Group k's number (as the Type column shows it), its size, its copies in
// the view and the bytes the extra ones take.
function groupFacts(k) {
  const { groups, sizes } = state.results;
  const start = state.groupStarts[k];
  const first = state.view[start];
  const copies = state.groupStarts[k + 1] - start;
  return { g: groups[first], size: sizes[first], copies, wasted: sizes[first] * (copies - 1) };
}
// "Group 2: 3 copies of 1.2 MB · 2.4 MB wasted", for the group's header
// and its Type cells.
function groupText(k) {
  const { g, size, copies, wasted } = groupFacts(k);
  return `Group ${g}: ${fmtN(copies)} ${copies === 1 ? 'copy' : 'copies'} of ${fmtSize(size, false)} · ` +
    `${fmtSize(wasted, false)} wasted`;
}
// Called whenever the view is shown: the status bar says the space the
// groups shown waste, and the tools show for a duplicates search only.
function showDupStats() {
  let wasted = 0;
  for (let k = 0; k < groupCount(); k++) wasted += groupFacts(k).wasted;
  $('stWaste').textContent = state.isDup && state.view.length > 0 ? fmtSize(wasted, false) + ' wasted by extra copies' : '';
  $('dupTools').hidden = !state.isDup;
}

// Which copy of a group stays, by the rule chosen: the oldest or newest by
// date modified, or the one with the shortest full path; ties go to the
// one shown first. Each compares two hits by id: true when the first is
// the better one to keep.
function keepRule(rule) {
  const { modified, names, folders, folderOf } = state.results;
  const pathLength = (id) => folders[folderOf[id]].length + names[id].length;
  if (rule === 'newest') return (a, b) => modified[a] > modified[b];
  if (rule === 'shortest') return (a, b) => pathLength(a) < pathLength(b);
  return (a, b) => modified[a] < modified[b];
}
// The ids of every copy shown but the one kept of each group, in the
// view's order.
function extraCopies(rule) {
  const better = keepRule(rule);
  const { view, groupStarts } = state;
  const extra = [];
  for (let k = 0; k < groupCount(); k++) {
    const [start, end] = [groupStarts[k], groupStarts[k + 1]];
    let kept = start;
    for (let i = start + 1; i < end; i++) if (better(view[i], view[kept])) kept = i;
    for (let i = start; i < end; i++) if (i !== kept) extra.push(view[i]);
  }
  return extra;
}
function selectExtraCopies() {
  const extra = extraCopies($('keepRule').value);
  pickIds(extra);
  draw();
  const text = `${fmtN(extra.length)} extra ${extra.length === 1 ? 'copy' : 'copies'} selected`;
  toast(text);
  announce(text);
}
// A click on a group's header chooses its copies, alone or, with Ctrl,
// besides those chosen: the header itself is no file.
function chooseGroup(k, besides) {
  pickPlaces(state.groupStarts[k], state.groupStarts[k + 1], besides);
}

function installDuplicates() {
  $('btnExtra').addEventListener('click', selectExtraCopies);
}
