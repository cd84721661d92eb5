'use strict';
// ======================================================================
// Recycle bin: moving chosen hits there, once the user has said yes
// ======================================================================
// The hits the open question is about; none while it is closed.
let trashAsked = [];

// "Move 3 files (12.4 MB) to the Recycle Bin?", folders counted apart:
// what they hold is not known here.
function trashQuestion(hits) {
  const files = hits.filter((h) => !h.f);
  const folders = hits.length - files.length;
  const parts = [];
  if (files.length > 0) {
    const bytes = files.reduce((sum, h) => sum + h.s, 0);
    parts.push(`${fmtN(files.length)} ${files.length === 1 ? 'file' : 'files'} (${fmtSize(bytes, false)})`);
  }
  if (folders > 0) parts.push(folders === 1 ? '1 folder with everything in it' : `${fmtN(folders)} folders with everything in them`);
  return `Move ${parts.join(' and ')} to the Recycle Bin?`;
}
function askTrash(hits) {
  if (hits.length === 0) return;
  trashAsked = hits;
  $('trashQ').textContent = trashQuestion(hits);
  openOv('ovTrash');
}
function confirmTrash() {
  const hits = trashAsked;
  trashAsked = [];
  closeOv('ovTrash');
  if (hits.length === 0) return;
  api('/api/trash', { paths: hits.map(pathMember) })
    .then((reply) => trashDone(hits, reply.results))
    .catch(() => showTrashFailures(hits.map((hit) => [hit, 'Seekwell could not be reached'])));
}
// Moved hits leave the table; each one that stayed is named with its reason.
function trashDone(hits, results) {
  const gone = new Set();
  const failed = [];
  hits.forEach((hit, i) => {
    const outcome = results[i];
    if (outcome && outcome.ok) gone.add(hit);
    else failed.push([hit, outcome ? outcome.error : 'no answer']);
  });
  if (gone.size > 0) {
    if (gone.has(state.selHit)) pvEmpty();
    removeHits(gone);
    applyView();
    const text = `Moved ${fmtN(gone.size)} ${gone.size === 1 ? 'item' : 'items'} to the Recycle Bin`;
    toast(text);
    announce(text);
  }
  if (failed.length > 0) showTrashFailures(failed);
}
function showTrashFailures(failed) {
  $('trashFailList').innerHTML = failed.map(([hit, error]) =>
    `<li><b>${esc(fullPath(hit))}</b> — ${esc(error)}</li>`).join('');
  openOv('ovTrashFail');
}

function installTrash() {
  $('trashGo').addEventListener('click', confirmTrash);
  $('tbody').addEventListener('keydown', (e) => {
    if (e.key !== 'Delete' || e.target !== $('tbody') || anyOvOpen()) return;
    e.preventDefault();
    askTrash(chosenHits());
  });
}
