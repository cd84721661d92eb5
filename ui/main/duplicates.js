'use strict';
// ======================================================================
// Duplicates: what each group's extra copies waste, and picking them
// ======================================================================
// Every copy but one of a group is space the disk could have back.

// Group number → its size, the copies shown and the bytes the extra ones
// take; worked out from the view each time it is shown.
let dupGroups = new Map();

function countGroups(hits) {
  const groups = new Map();
  for (const hit of hits) {
    if (!(hit.g > 0)) continue;
    const group = groups.get(hit.g);
    if (group) group.count++;
    else groups.set(hit.g, { size: hit.s, count: 1 });
  }
  for (const group of groups.values()) group.wasted = group.size * (group.count - 1);
  return groups;
}
// "3 copies of 1.2 MB · 2.4 MB wasted", for the group's cell.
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
// one found first.
const KEEP_RULES = new Map([
  ['oldest', (a, b) => a.m < b.m],
  ['newest', (a, b) => a.m > b.m],
  ['shortest', (a, b) => fullPath(a).length < fullPath(b).length],
]);
function extraCopies(hits, rule) {
  const better = KEEP_RULES.get(rule) || KEEP_RULES.get('oldest');
  const kept = new Map();
  for (const hit of hits) {
    if (!(hit.g > 0)) continue;
    const best = kept.get(hit.g);
    if (!best || better(hit, best)) kept.set(hit.g, hit);
  }
  return hits.filter((hit) => hit.g > 0 && kept.get(hit.g) !== hit);
}
function selectExtraCopies() {
  const extra = extraCopies(state.view, $('keepRule').value);
  pickHits(extra);
  draw();
  const text = `${fmtN(extra.length)} extra ${extra.length === 1 ? 'copy' : 'copies'} selected`;
  toast(text);
  announce(text);
}

function installDuplicates() {
  $('btnExtra').addEventListener('click', selectExtraCopies);
}
