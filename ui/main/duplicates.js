'use strict';
// ======================================================================
// Duplicates: what each group's extra copies waste, and picking them
// ======================================================================
// Every copy but one of a group is space the disk could have back.

// Group number → its size, the copies shown and the bytes the extra ones
// take; worked out from the view each time it is shown.
let dupGroups = new Map();

function countGroups(ids) {
  const { groups, sizes } = state.results;
  const found = new Map();
  for (const id of ids) {
    const g = groups[id];
    if (g === 0) continue;
    const group = found.get(g);
    if (group) group.count++;
    else found.set(g, { size: sizes[id], count: 1 });
  }
  for (const group of found.values()) group.wasted = group.size * (group.count - 1);
  return found;
}
// "Group 2: 3 copies of 1.2 MB · 2.4 MB wasted", for the group's cell.
function groupText(g) {
  const group = dupGroups.get(g);
  if (!group) return 'Duplicate group';
  return `Group ${g}: ${fmtN(group.count)} copies of ${fmtSize(group.size, false)} · ` +
    `${fmtSize(group.wasted, false)} wasted`;
}
// Called whenever the view is shown: the status bar says the space the
// groups shown waste, and the tools show for a duplicates search only.
function showDupStats() {
  dupGroups = state.isDup ? countGroups(state.view) : new Map();
  let wasted = 0;
  for (const group of dupGroups.values()) wasted += group.wasted;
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
// The ids of every copy but the one kept, in the view's order.
function extraCopies(ids, rule) {
  const better = keepRule(rule);
  const { groups } = state.results;
  const kept = new Map();
  for (const id of ids) {
    const g = groups[id];
    if (g === 0) continue;
    const best = kept.get(g);
    if (best === undefined || better(id, best)) kept.set(g, id);
  }
  return [...ids].filter((id) => groups[id] !== 0 && kept.get(groups[id]) !== id);
}
function selectExtraCopies() {
  const extra = extraCopies(state.view, $('keepRule').value);
  pickIds(extra);
  draw();
  const text = `${fmtN(extra.length)} extra ${extra.length === 1 ? 'copy' : 'copies'} selected`;
  toast(text);
  announce(text);
}

function installDuplicates() {
  $('btnExtra').addEventListener('click', selectExtraCopies);
}
