'use strict';
// ======================================================================
// Recycle bin: moving chosen hits there, once the user has said yes
// ======================================================================
// What the open question is about: the hits (objects, as the store makes
// them, which stay what they were should the search be replaced meanwhile)
// and the store they are of; null while it is closed.
let trashAsked = null;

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
// Asks about the hits of these ids.
function askTrash(ids) {
  if (ids.length === 0) return;
  const hits = ids.map((id) => state.results.hit(id));
  trashAsked = { store: state.results, hits };
  $('trashQ').textContent = trashQuestion(hits);
  openOv('ovTrash');
}
function confirmTrash() {
  const asked = trashAsked;
  trashAsked = null;
  closeOv('ovTrash');
  if (!asked) return;
  const { store, hits } = asked;
  api('/api/trash', { paths: hits.map(pathMember) })
    .then((reply) => trashDone(store, hits, reply.results))
    .catch(() => showTrashFailures(hits.map((hit) => [hit, 'Seekwell could not be reached'])));
}
// Moved hits leave the table (unless another search has replaced theirs
// meanwhile); each one that stayed is named with its reason.
function trashDone(store, hits, results) {
  const gone = new Set();
  const failed = [];
  hits.forEach((hit, i) => {
    const outcome = results[i];
    if (outcome && outcome.ok) gone.add(hit.id);
    else failed.push([hit, outcome ? outcome.error : 'no answer']);
  });
  if (gone.size > 0 && store === state.results) {
    if (gone.has(state.selId)) pvEmpty();
    removeIds(gone);
    applyView();
  }
  if (gone.size > 0) {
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
    askTrash(chosenIds());
  });
}
