'use strict';
// ======================================================================
// Search panel
// ======================================================================
const TYPES = [
  { key: 'documents', label: 'Documents', color: '#2563eb',
    exts: 'pdf doc docx odt rtf txt xls xlsx xlsm ods csv ppt pptx odp md epub xps' },
  { key: 'images', label: 'Images', color: '#db2777',
    exts: 'jpg jpeg png gif bmp webp svg tif tiff heic heif ico raw cr2 nef arw psd ai cdr' },
  { key: 'videos', label: 'Videos', color: '#7c3aed', exts: 'mp4 mkv avi mov wmv flv webm m4v 3gp mpg mpeg ts vob' },
  // A shade darker than the light cyan first chosen, so that the badges'
  // white letters keep 4.5:1 on it.
  { key: 'audio', label: 'Audio', color: '#0e7490', exts: 'mp3 wav aac flac ogg m4a wma opus amr mid' },
  { key: 'archives', label: 'Archives', color: '#b45309', exts: 'zip rar 7z tar gz bz2 xz iso cab tgz' },
  { key: 'programs', label: 'Programs', color: '#475569', exts: 'exe msi apk bat cmd ps1 dll appx msix jar lnk' },
  { key: 'code', label: 'Code', color: '#15803d',
    exts: 'html htm css js ts php py java c cpp h cs go json xml sql sh yml yaml ini' },
  { key: 'fonts', label: 'Fonts', color: '#9333ea', exts: 'ttf otf woff woff2 fon' },
];
const UNIT = { KB: 1024, MB: 1048576, GB: 1073741824 };
const SIZE_PRESETS = {
  any: [0, 0], tiny: [0, 102400], small: [102400, 1048576], medium: [1048576, 104857600],
  large: [104857600, 1073741824], huge: [1073741824, 0],
};
let typeOn = [];
let lastRedraw = 0;
let incoming = null;

function renderTypeChips() {
  $('typeChips').innerHTML = TYPES.map((t) =>
    `<button class="chip" aria-pressed="false" data-type="${t.key}">${esc(t.label)}</button>`).join('');
}
function toggleType(key, chip) {
  typeOn = typeOn.filter((k) => k !== key);
  if (!chip.classList.contains('on')) typeOn.push(key);
  chip.setAttribute('aria-pressed', chip.classList.toggle('on'));
}

function extList() {
  const out = [];
  for (const key of typeOn) out.push(...TYPES.find((t) => t.key === key).exts.split(' '));
  for (const piece of $('customExt').value.split(/[\s,;]+/)) {
    const ext = piece.replace(/^\*?\./, '').trim();
    if (ext) out.push(ext);
  }
  return out;
}
function customBytes(box, unit) {
  const v = parseFloat($(box).value);
  return Number.isFinite(v) ? Math.round(v * UNIT[$(unit).value]) : 0;
}
function sizeBounds() {
  const preset = $('sizePreset').value;
  if (preset === 'custom') return [customBytes('minSize', 'minUnit'), customBytes('maxSize', 'maxUnit')];
  return SIZE_PRESETS[preset];
}
function ymd(d) {
  return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
}
function daysAgo(n) {
  const d = new Date();
  d.setDate(d.getDate() - n);
  return ymd(d);
}
// The first and last day of one of the date list's ranges, as of today;
// none for a choice that is not a range of its own.
function presetDays(preset) {
  const today = ymd(new Date());
  switch (preset) {
    case 'today': return [today, today];
    case 'yesterday': return [daysAgo(1), daysAgo(1)];
    case '7': case '30': case '365': return [daysAgo(Number(preset)), today];
    case 'year': return [new Date().getFullYear() + '-01-01', today];
    default: return null;
  }
}
function dateBounds() {
  const preset = $('datePreset').value;
  if (preset === 'custom') return [$('dFrom').value, $('dTo').value];
  return presetDays(preset) || ['', ''];
}

function criteria() {
  const [minSize, maxSize] = sizeBounds();
  const [from, to] = dateBounds();
  const crit = {
    roots: state.roots.slice(),
    name: $('qName').value,
    nameMode: $('qMode').value,
    matchCase: $('optCase').checked,
    exts: extList(),
    minSize,
    maxSize,
    dateField: $('dateField').value,
    from,
    to,
    hidden: $('optHidden').checked,
    subfolders: $('optSub').checked,
    folders: $('optFolders').checked,
    exclude: $('exclude').value,
    content: $('content').value,
    duplicates: $('optDup').checked,
    // Sent either way: a request without it keeps accents apart.
    accents: !prefs().ignoreAccents,
  };
  // The query carries the sidebar's types, size and dates (query.js).
  if (queryMode()) Object.assign(crit, { name: '', query: crit.name, exts: [], minSize: 0, maxSize: 0, from: '', to: '' });
  // Only a search for a text looks inside documents; a stored preference
  // of any other type still sends a boolean, which the server insists on.
  if (crit.content || /content:/i.test(crit.query || '')) crit.docs = Boolean(prefs().docs);
  return crit;
}

function setBusy(on) {
  $('spin').hidden = !on;
  // The button under the focus goes away; the focus moves to the one shown.
  const moveFocus = document.activeElement === $(on ? 'btnSearch' : 'btnStop');
  $('btnSearch').hidden = on;
  $('btnStop').hidden = !on;
  if (moveFocus) $(on ? 'btnStop' : 'btnSearch').focus();
}
function setStatus(text) {
  $('stText').textContent = text;
}
// The folders a search could not read, as its "done" event gives them: a
// note after the status line, which lists them with their reasons.
let unreadable = null;
function showUnreadable(done) {
  unreadable = Number.isInteger(done.unreadable) && done.unreadable > 0 ? done : null;
  $('stUnread').hidden = unreadable === null;
  if (unreadable === null) return;
  const n = unreadable.unreadable;
  $('stUnreadBtn').textContent = fmtN(n) + (n === 1 ? ' folder' : ' folders') + ' could not be read';
}
function openUnreadable() {
  const listed = Array.isArray(unreadable.unreadableFolders) ? unreadable.unreadableFolders : [];
  $('unreadNote').textContent = listed.length < unreadable.unreadable
    ? 'The first ' + fmtN(listed.length) + ' of ' + fmtN(unreadable.unreadable) + ' are listed.' : '';
  $('unreadList').replaceChildren(...listed.map((f) => {
    const item = document.createElement('li');
    const path = document.createElement('div');
    path.className = 'unreadPath';
    path.textContent = String(f.path);
    const reason = document.createElement('div');
    reason.className = 'small';
    reason.textContent = String(f.reason);
    item.append(path, reason);
    return item;
  }));
  openOv('ovUnread');
}
// The status bar's line for a search that ended, from its "done" event:
// one part for each thing worth saying.
function doneStatus(done) {
  const parts = [done.stopped ? 'Stopped' : 'Done', fmtN(done.count) + ' found',
    'scanned ' + fmtN(done.scanned) + ' items in ' + (done.ms / 1000).toFixed(1) + 's'];
  if (done.indexed === true) parts.push('from the index');
  if (done.indexed === true && done.catchingUp === true) parts.push('checking');
  if (done.indexed === true && done.contentIndexed === true) parts.push('text from the index');
  return parts.join(' · ');
}
function showEmpty(head, html) {
  $('emptyHead').textContent = head;
  $('emptyText').innerHTML = html;
  $('empty').hidden = false;
}

// Searches run as the user changes the form, wherever the quick index
// answers them, once the form has been quiet this long. Kept short: every
// key of a typist (some 50 ms apart or more) gets its answer, which the
// index gives in a few tens of milliseconds and the server stops once a
// newer one arrives; input that comes in one burst makes one search. At
// 30 ms the wait alone took most of the 50 ms from a key to its first row.
const TYPED_QUIET_MS = 10;
// A typed search kept among the recent ones is one that stood this long;
// the words on the way to it are not kept.
const RECENT_STOOD_MS = 2000;
// The screen reader hears a typed search's count once typing has paused
// this long, not after every key.
const SAY_PAUSE_MS = 1000;
// The index answers in a few tens of milliseconds: a typed search shows
// the busy look only when it takes longer, or the Stop button would flash
// at every key.
const TYPED_BUSY_MS = 300;
let typedTimer = 0;
// A typed search's stream that the server has not taken yet: it refuses
// one that the index cannot answer whole, and the search shown stays.
let typedPending = null;
let lastChange = 0;
let recentTimer = 0;
let sayTimer = 0;
let busyTimer = 0;

// Enter, the Search button or the command: runs the form's search at once,
// from the index or by a walk of the folders.
function search() {
  dropTyped();
  if (state.roots.length === 0) {
    toast('Choose where to look first');
    return;
  }
  openSearch(criteria(), false);
}
// Any change of the form's criteria. The hits shown are about to be
// replaced, so those still arriving wait unparsed: parsing them took the
// page's time from the search that replaces them. They are taken in after
// all when the server refuses the typed search.
function formChanged() {
  if (!prefs().typing) return;
  if (incoming) incoming.hold();
  lastChange = performance.now();
  clearTimeout(sayTimer);
  clearTimeout(typedTimer);
  typedTimer = setTimeout(typedSearch, TYPED_QUIET_MS);
}
function typedSearch() {
  typedTimer = 0;
  if (typedPending) typedPending.close();
  typedPending = openSearch(criteria(), true);
}
function dropTyped() {
  clearTimeout(typedTimer);
  typedTimer = 0;
  if (typedPending) typedPending.close();
  typedPending = null;
  if (incoming) incoming.resume();
}
// Says `text` once the user has stopped changing the form for a while.
function sayWhenPaused(text) {
  clearTimeout(sayTimer);
  sayTimer = setTimeout(() => announce(text), Math.max(0, lastChange + SAY_PAUSE_MS - performance.now()));
}

// Searches are numbered as they are sent, so that the server never lets one
// sent before another stop it: each request opens its own connection and
// may arrive later (a keystroke's search overtaking the Enter just after).
// Counted from the time the page loaded, so that a reload keeps rising.
let searchOrder = Date.now() * 1000;
function nextSearchOrder() {
  searchOrder += 1;
  return searchOrder;
}
// Opens the search stream for `crit`. An asked-for search is shown at once;
// a typed one once the server has taken it, replacing whatever is shown,
// and only then: a stream the server took later, or one it refused, never
// shows. Events of a stream that has been replaced are never handled.
function openSearch(crit, typed) {
  // What waits for the hits taken in before it runs only while this stream
  // is still the one shown: another search may have replaced it by then.
  const whileShown = (fn) => () => { if (state.stream === stream) fn(); };
  const handlers = {
    r: (data) => incoming.add(data),
    p: (data) => {
      const p = JSON.parse(data);
      setStatus(p.phase === 'hash'
        ? 'Comparing file contents… ' + fmtN(p.scanned)
        : 'Scanned ' + fmtN(p.scanned) + ' items · ' + fmtN(state.results.length) + ' found');
      $('stDir').textContent = p.dir || '';
    },
    done: (data) => incoming.afterAll(whileShown(() => {
      const d = JSON.parse(data);
      endStream();
      $('stDir').textContent = '';
      setStatus(doneStatus(d));
      showUnreadable(d);
      const lost = showMissingRoots(d);
      const allLost = lost.length > 0 && lost.length === state.searchCrit.roots.length;
      const said = lost.map((f) => f.label + ': ' + f.path).join(' · ');
      if (allLost && d.count === 0) setStatus(said.charAt(0).toUpperCase() + said.slice(1));
      else if (lost.length > 0) setStatus(doneStatus(d) + ' · ' + said);
      if (allLost && d.count === 0) {
        showEmpty(lost.length === 1 ? 'Folder ' + lost[0].label : 'Folders not found',
          esc(lost.map((f) => f.path + ' (' + f.reason + ')').join(', ')));
      } else if (d.count === 0) {
        showEmpty('No files found', 'Try fewer words, a different type or date, or add more folders.');
      }
      whenViewComplete(() => {
        const said = (d.stopped ? 'Stopped · ' : '') + $('count').textContent;
        if (typed) sayWhenPaused(said);
        else announce(said);
      });
    })),
    e: (data) => incoming.afterAll(whileShown(() => {
      const { error: err, at } = JSON.parse(data);
      endStream();
      setStatus('Error: ' + err);
      showQueryError(err, at);
      // A pattern half typed is no error worth a message at every key.
      if (typed) {
        sayWhenPaused('Error: ' + err);
        return;
      }
      toast(err);
      announce('Error: ' + err);
    })),
  };
  const url = tokenUrl('/api/search', '&packed=2' + (typed ? '&indexonly=1' : '') + '&order=' + nextSearchOrder() +
    '&q=' + encodeURIComponent(JSON.stringify(crit)));
  const stream = eventStream(url, (name, data) => {
    if (state.stream === stream && Object.hasOwn(handlers, name)) handlers[name](data);
  }, () => {
    // A refused request or a broken connection: the server said nothing to show.
    if (state.stream === stream) {
      incoming.afterAll(whileShown(endStream));
    } else if (typedPending === stream) {
      typedPending = null;
      if (incoming) incoming.resume();
      if (!state.stream) setStatus('Press Enter to search');
    }
  }, () => {
    if (typedPending !== stream) return;
    typedPending = null;
    showSearch(stream, crit, true);
  });
  if (!typed) showSearch(stream, crit, false);
  return stream;
}
// Makes `stream` the search shown, in place of the one before.
function showSearch(stream, crit, typed) {
  if (state.stream) state.stream.close();
  for (const timer of [recentTimer, sayTimer, busyTimer]) clearTimeout(timer);
  const text = (crit.query === undefined ? crit.name : crit.query).trim();
  clearQueryError();
  if (typed) recentTimer = setTimeout(() => addRecent(text), RECENT_STOOD_MS);
  else addRecent(text);
  setTitle(text);
  // A query stands as the search's name; the table marks in the names the
  // words the server read in it, once it has.
  state.searchCrit = crit.query === undefined ? crit : { ...crit, name: crit.query, words: [] };
  if (crit.query !== undefined) readQueryMarks(state.searchCrit);
  state.isDup = crit.duplicates;
  state.results = new HitStore();
  clearSelection();
  pvEmpty();
  $('empty').hidden = true;
  if (incoming) incoming.drop();
  // A redraw runs as a task of its own: merging thousands of hits into a
  // sorted view in the same task as a slice of parsing, and a garbage
  // collection landing in it, made the page's longest pauses.
  let redrawQueued = false;
  incoming = hitQueue(() => {
    const now = performance.now();
    if (redrawQueued || (lastRedraw !== 0 && now - lastRedraw <= 250)) return;
    lastRedraw = now;
    redrawQueued = true;
    setTimeout(() => {
      redrawQueued = false;
      applyView();
    });
  });
  state.stream = stream;
  showUnreadable({});
  lastRedraw = 0;
  // The rows shown stay until the typed search's first ones replace them,
  // in one drawing, instead of an empty table in between at every key.
  if (typed) {
    busyTimer = setTimeout(() => setBusy(true), TYPED_BUSY_MS);
    return;
  }
  applyView();
  setBusy(true);
  setStatus('Searching…');
  announce('Searching…');
}
function endStream() {
  state.stream.close();
  state.stream = null;
  clearTimeout(busyTimer);
  setBusy(false);
  applyView();
}
function stopSearch() {
  if (state.stream) api('/api/stop', {}).catch(() => {});
}

function resetFilters() {
  for (const id of ['qName', 'customExt', 'exclude', 'content', 'minSize', 'maxSize', 'dFrom', 'dTo']) $(id).value = '';
  $('qMode').value = 'contains';
  typeOn = [];
  for (const chip of $('typeChips').children) {
    chip.classList.remove('on');
    chip.setAttribute('aria-pressed', 'false');
  }
  $('sizePreset').value = 'any';
  showDatesOf({ from: '', to: '' }, false);
  $('sizeCustom').hidden = true;
  $('optSub').checked = true;
  for (const id of ['optFolders', 'optHidden', 'optCase', 'optDup']) $(id).checked = false;
}
// Reset all filters, as the user asks for it: the form's search follows.
function resetForm() {
  resetFilters();
  formChanged();
}
function newSearch() {
  dropTyped();
  resetFilters();
  state.results = new HitStore();
  state.searchCrit = null;
  clearSelection();
  pvEmpty();
  applyView();
  $('count').textContent = 'No search yet';
  setStatus('Ready');
  $('qName').focus();
}

// A list of folders, each with its remove button (which carries its place
// in the list), or `empty` when there is none.
function folderRows(list, empty) {
  return list.length === 0
    ? `<div class="hint">${empty}</div>`
    : list.map((r, i) => `<div class="loc"><span>📁</span><span class="p" title="${esc(r)}">${esc(r)}</span>` +
        (missingRoots.has(r) ? `<span class="locBad">${esc(missingRoots.get(r))}</span>` : '') +
        `<button title="Remove" aria-label="Remove ${esc(r)}" data-i="${i}">×</button></div>`).join('');
}
// Removes the folder whose button was clicked from `list` and gives the
// focus to the one that took its place, or to `fallback`.
function removeFolderRow(e, list, box, rerender, fallback) {
  const button = e.target.closest('button[data-i]');
  if (!button) return;
  const i = Number(button.dataset.i);
  const hadFocus = document.activeElement === button;
  list.splice(i, 1);
  rerender(list);
  if (hadFocus) (box.querySelectorAll('button[data-i]')[Math.min(i, list.length - 1)] || fallback).focus();
}
// The searched folders that the last search could not open, by path, with
// what the folder list says of them.
let missingRoots = new Map();
function sameFolder(a, b) {
  const trim = (p) => (p.length > 1 ? p.replace(/[\\/]+$/, '') : p);
  return trim(a) === trim(b);
}
// Marks the folders of the search that could not be opened ("not found",
// "cannot be opened") and answers them.
function showMissingRoots(done) {
  const listed = Array.isArray(done.unreadableFolders) ? done.unreadableFolders : [];
  const lost = [];
  for (const root of state.searchCrit ? state.searchCrit.roots : []) {
    const f = listed.find((u) => sameFolder(String(u.path), root));
    if (!f) continue;
    const reason = String(f.reason);
    lost.push({ path: root, reason, label: /no such|not found|cannot find/i.test(reason) ? 'not found' : 'cannot be opened' });
  }
  missingRoots = new Map(lost.map((f) => [f.path, f.label]));
  renderLocs();
  return lost;
}
function renderLocs() {
  $('locs').innerHTML = folderRows(state.roots, 'Add a folder or choose “This PC”.');
  if (prefs().keepLoc) save('roots', state.roots);
}
function setRoots(list) {
  state.roots = list;
  renderLocs();
}
function forgetRoots() {
  storeDel('sk_roots');
}
function addRoot(path) {
  if (path && !state.roots.includes(path)) state.roots.push(path);
  renderLocs();
}

function recent() {
  const list = load('recent');
  return Array.isArray(list) ? list : [];
}
function addRecent(text) {
  if (!text || !prefs().recent) return;
  const lower = text.toLowerCase();
  const list = [text, ...recent().filter((t) => String(t).toLowerCase() !== lower)].slice(0, 12);
  save('recent', list);
  renderRecent();
}
function renderRecent() {
  $('recentList').innerHTML = recent().map((t) => `<option value="${esc(t)}"></option>`).join('');
}

function installSearchPanel() {
  $('btnSearch').addEventListener('click', search);
  $('btnStop').addEventListener('click', stopSearch);
  $('stUnreadBtn').addEventListener('click', openUnreadable);
  for (const id of ['qName', 'customExt', 'exclude', 'content']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        search();
      }
    });
  }
  // Every box, list and tick box of the criteria tells of its changes by
  // an input event; the chips and the folders are buttons. A character
  // being composed (an input method) counts once it is done.
  for (const id of ['searchRow', 'side']) {
    $(id).addEventListener('input', (e) => { if (!e.isComposing) formChanged(); });
    $(id).addEventListener('compositionend', formChanged);
  }
  $('typeChips').addEventListener('click', (e) => {
    const chip = e.target.closest('.chip');
    if (!chip) return;
    toggleType(chip.dataset.type, chip);
    formChanged();
  });
  $('sizePreset').addEventListener('change', () => { $('sizeCustom').hidden = $('sizePreset').value !== 'custom'; });
  $('datePreset').addEventListener('change', () => { $('dateCustom').hidden = $('datePreset').value !== 'custom'; });
  $('btnReset').addEventListener('click', resetForm);
  $('locs').addEventListener('click', (e) => {
    if (e.target.closest('button[data-i]')) formChanged();
    removeFolderRow(e, state.roots, $('locs'), renderLocs, $('btnAddLoc'));
  });
  $('btnAllDrives').addEventListener('click', () => {
    setRoots((state.info.drives || []).slice());
    formChanged();
  });
  $('btnAddLoc').addEventListener('click', () => openPicker((path) => {
    addRoot(path);
    formChanged();
  }));
}
