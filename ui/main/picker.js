'use strict';
// ======================================================================
// Folder picker
// ======================================================================
let pickPath = '';
let pickUpTo = '';
// Counts the listings asked for; only the reply to the latest is shown.
let pickAsked = 0;
// Where the chosen folder goes: the search's folders or the index's places.
let pickInto = null;

function openPicker(into) {
  pickInto = into;
  openOv('ovPick');
  browse(pickPath || state.info.home || '');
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
  // A folder that cannot be opened is not offered for a search.
  $('pickAdd').disabled = pickPath === '' || Boolean(reply.error);
  $('pickUp').disabled = pickPath === '';
  pickUpTo = reply.parent || '';
  const dirs = reply.dirs || [];
  const icon = pickPath ? '📁 ' : '💽 ';
  const list = $('pick');
  const rows = !reply.error && dirs.length > 0;
  const dialog = $('ovPick');
  const refocus = dialog.classList.contains('open') &&
    (document.activeElement === list || !dialog.contains(document.activeElement));
  // Only a list of folders is a list box; a note in its place is just text.
  if (rows) {
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', 'Folders');
    list.tabIndex = 0;
  } else {
    for (const attr of ['role', 'aria-label', 'tabindex']) list.removeAttribute(attr);
  }
  list.removeAttribute('aria-activedescendant');
  if (reply.error) list.innerHTML = '<div class="pickNote err">Cannot open this folder</div>';
  else if (!rows) list.innerHTML = '<div class="pickNote">No sub-folders here</div>';
  else {
    list.innerHTML = dirs.map((d, i) =>
      `<div class="pickRow" role="option" aria-selected="false" id="pickRow${i}" data-name="${esc(d)}">${esc(icon + d)}</div>`)
      .join('');
  }
  // The focus stays in the dialog when the list it was on goes away.
  if (refocus) (rows ? list : $('pickUp')).focus();
}
function markPickRow(row) {
  for (const r of $('pick').querySelectorAll('.cur')) {
    r.classList.remove('cur');
    r.setAttribute('aria-selected', 'false');
  }
  row.classList.add('cur');
  row.setAttribute('aria-selected', 'true');
  $('pick').setAttribute('aria-activedescendant', row.id);
  row.scrollIntoView({ block: 'nearest' });
}
function browseInto(row) {
  const name = row.dataset.name;
  browse(pickPath ? joinChild(pickPath, name) : name);
}
// The list keeps the focus; the arrows mark a row and Enter goes into it,
// as a double click does.
function pickKey(e) {
  const rows = [...$('pick').querySelectorAll('.pickRow')];
  if (rows.length === 0) return;
  const at = rows.findIndex((r) => r.classList.contains('cur'));
  const to = listStep(e.key, at, rows.length);
  if (to !== null) {
    e.preventDefault();
    markPickRow(rows[to]);
  } else if (e.key === 'Enter' && at >= 0) {
    e.preventDefault();
    browseInto(rows[at]);
  }
}
function installPicker() {
  $('pick').addEventListener('click', (e) => {
    const row = e.target.closest('.pickRow');
    if (row) markPickRow(row);
  });
  $('pick').addEventListener('dblclick', (e) => {
    const row = e.target.closest('.pickRow');
    if (row) browseInto(row);
  });
  $('pick').addEventListener('keydown', pickKey);
  $('pickUp').addEventListener('click', () => browse(pickUpTo));
  $('pickAdd').addEventListener('click', () => {
    const row = $('pick').querySelector('.pickRow.cur');
    closeOv('ovPick');
    pickInto(row ? joinChild(pickPath, row.dataset.name) : pickPath);
  });
  $('quick').addEventListener('click', (e) => {
    const chip = e.target.closest('.chip');
    if (chip) browse(chip.dataset.path);
  });
}
function renderQuickPlaces() {
  const places = (state.info.places || []).map((p) => `<button class="chip" data-path="${esc(p.path)}">${esc(p.name)}</button>`);
  const drives = (state.info.drives || []).map((d) => `<button class="chip" data-path="${esc(d)}">${esc('💽 ' + d)}</button>`);
  $('quick').innerHTML = places.concat(drives).join('');
}
