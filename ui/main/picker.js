'use strict';
// ======================================================================
// Folder picker
// ======================================================================
let pickPath = '';
let pickUpTo = '';
// Counts the listings asked for; only the reply to the latest is shown.
let pickAsked = 0;

function openPicker() {
  openOv('ovPick');
  browse(pickPath || INFO.home || '');
}
function joinChild(folder, name) {
  return folder.endsWith(sep()) ? folder + name : folder + sep() + name;
}
function browse(path) {
  const asked = ++pickAsked;
  api('/api/ls?path=' + encodeURIComponent(path))
    .then((reply) => { if (asked === pickAsked) showListing(reply); })
    .catch(() => {});
}
function showListing(reply) {
  pickPath = reply.path || '';
  $('ppath').textContent = pickPath || 'This PC';
  $('pickAdd').disabled = pickPath === '';
  $('pickUp').disabled = pickPath === '';
  pickUpTo = reply.parent || '';
  const dirs = reply.dirs || [];
  const icon = pickPath ? '📁 ' : '💽 ';
  if (reply.error) $('pick').innerHTML = '<div class="pickNote err">Cannot open this folder</div>';
  else if (dirs.length === 0) $('pick').innerHTML = '<div class="pickNote">No sub-folders here</div>';
  else $('pick').innerHTML = dirs.map((d) => `<div class="pickRow" data-name="${esc(d)}">${esc(icon + d)}</div>`).join('');
}
function installPicker() {
  $('pick').addEventListener('click', (e) => {
    const row = e.target.closest('.pickRow');
    if (!row) return;
    for (const r of $('pick').querySelectorAll('.cur')) r.classList.remove('cur');
    row.classList.add('cur');
  });
  $('pick').addEventListener('dblclick', (e) => {
    const row = e.target.closest('.pickRow');
    if (!row) return;
    const name = row.dataset.name;
    browse(pickPath ? joinChild(pickPath, name) : name);
  });
  $('pickUp').addEventListener('click', () => browse(pickUpTo));
  $('pickAdd').addEventListener('click', () => {
    const row = $('pick').querySelector('.pickRow.cur');
    addRoot(row ? joinChild(pickPath, row.dataset.name) : pickPath);
    closeOv('ovPick');
  });
  $('quick').addEventListener('click', (e) => {
    const chip = e.target.closest('.chip');
    if (chip) browse(chip.dataset.path);
  });
}
function renderQuickPlaces() {
  const places = (INFO.places || []).map((p) => `<button class="chip" data-path="${esc(p.path)}">${esc(p.name)}</button>`);
  const drives = (INFO.drives || []).map((d) => `<button class="chip" data-path="${esc(d)}">${esc('💽 ' + d)}</button>`);
  $('quick').innerHTML = places.concat(drives).join('');
}
