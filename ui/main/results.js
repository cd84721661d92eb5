'use strict';
// ======================================================================
// Results table: drawing the view, and what the user does with it
// ======================================================================
const ROW = 34;
// Keyed by file names' extensions: a Map, so that "constructor" is no key.
const EXTCOLOR = new Map();
for (const t of TYPES) for (const e of t.exts.split(' ')) EXTCOLOR.set(e, t.color);

function countText(filter) {
  const { results, view } = state;
  if (results.length === 0) return state.stream ? 'Searching…' : 'No results';
  if (state.isDup) return fmtN(view.length) + ' duplicate files in ' + fmtN(groupCount()) + ' groups';
  return fmtN(view.length) + (filter ? ' of ' + fmtN(keptCount()) : '') + (view.length === 1 ? ' result' : ' results');
}

// Hits that a redraw left out of the view are merged in by tasks of their
// own, after the page has had a turn; the table is drawn again once they
// are all in.
let viewBehind = 0;
// Brings the view up to date as far as some 8 ms allow and leaves the rest
// to a task of its own; draws it when `always`, or once it holds every hit.
function updateView(always) {
  clearTimeout(viewBehind);
  const filter = $('filterIn').value.toLowerCase().trim();
  const complete = buildView(filter);
  viewBehind = complete ? 0 : setTimeout(catchUpView);
  if (complete || always) showView(filter);
  if (complete) runViewWaiters();
}
function applyView() {
  updateView(true);
}
function catchUpView() {
  updateView(false);
}
// What waits for the view to hold every hit, such as the count said at
// the end of a search.
let viewWaiters = [];
// Runs `callback` once the view holds every hit of this search; never once
// another search has begun.
function whenViewComplete(callback) {
  if (!viewBehind) return callback();
  const source = state.results;
  viewWaiters.push(() => {
    if (state.results === source) callback();
  });
}
function runViewWaiters() {
  const waiting = viewWaiters;
  viewWaiters = [];
  for (const callback of waiting) callback();
}
function showView(filter) {
  followSelection();
  showDupStats();
  $('count').textContent = countText(filter);
  $('spacer').style.height = tableRows() * ROW + 'px';
  for (const cell of $('theadRow').children) {
    const k = cell.dataset.k;
    const label = COLS.find((c) => c[0] === k)[1];
    cell.querySelector('.hl').textContent = label + (k === state.sortK ? (state.sortDir === 1 ? ' ▲' : ' ▼') : '');
    cell.classList.toggle('sorted', k === state.sortK);
  }
  draw();
}

// The badge repeats the type column for the eye; screen readers skip it.
function badge(hit) {
  if (hit.f) return '<span class="badge" aria-hidden="true" style="background:#d97706">📁</span>';
  const ext = extOf(hit.n);
  const color = EXTCOLOR.get(ext) || '#64748b';
  return `<span class="badge" aria-hidden="true" style="background:${color}">` +
    `${esc(ext ? [...ext].slice(0, 4).join('') : '—')}</span>`;
}
// `k` is the group shown whose run holds the hit, or -1.
function typeCell(hit, k) {
  if (hit.g > 0 && k >= 0) return `<span class="grp" title="${esc(groupText(k))}">#${hit.g}</span>`;
  if (hit.f) return 'Folder';
  const ext = extOf(hit.n);
  return ext ? esc(ext.toUpperCase()) : 'File';
}
// What a screen reader says for a row: name, folder, size and date, the
// line a content hit matched, and which copy of which group a duplicate
// is (the keys pass the group's header by, so it is said here too).
function rowLabel(hit, i, k) {
  const parts = [hit.n, hit.d, hit.f ? 'Folder' : fmtSize(hit.s, false), fmtDate(hit.m)];
  if (hitLine(hit)) parts.push(hitLine(hit));
  if (k >= 0) {
    const { g, copies } = groupFacts(k);
    parts.push(`group ${g}, copy ${fmtN(i - state.groupStarts[k] + 1)} of ${fmtN(copies)}`);
  }
  return parts.join(', ');
}
// A content hit shows the line that matched under its name.
function nameHtml(hit) {
  const line = hitLine(hit);
  if (!line) return '<span class="nm"></span>';
  return `<span class="nmw"><span class="nm"></span><span class="ln" title="${esc(line)}"></span></span>`;
}
// A row counts its position from the header row, which is row 1, so a
// virtualised row still reports where it stands in the whole list. The
// row under the cursor of the keys is the grid's active one. A folder too
// long for its column is cut in the middle, a date shown short, both
// whole in the tooltip. The hit is at place i of the view, in table row r,
// in the run of group k (or -1).
function rowHtml(hit, i, r, k, now) {
  const sel = state.picked.has(state.view[i]);
  const cur = i === state.selIdx;
  return `<div class="tr cols${i % 2 ? ' odd' : ''}${sel ? ' sel' : ''}${cur ? ' cur' : ''}" role="row" ` +
    `aria-rowindex="${r + 2}" aria-selected="${sel}"${cur ? ' id="selRow"' : ''} aria-label="${esc(rowLabel(hit, i, k))}" ` +
    `data-i="${i}" draggable="true" style="top:${r * ROW}px">` +
    `<div class="cell cn" role="gridcell" title="${esc(hit.n)}">${badge(hit)}${nameHtml(hit)}</div>` +
    `<div class="cell cd" role="gridcell" title="${esc(hit.d)}">${esc(fitFolder(hit.d))}</div>` +
    `<div class="cell cs" role="gridcell">${fmtSize(hit.s, hit.f)}</div>` +
    `<div class="cell cm" role="gridcell" title="${fmtDate(hit.m)}">${fmtShortDate(hit.m, now)}</div>` +
    `<div class="cell cx" role="gridcell">${typeCell(hit, k)}</div></div>`;
}
// The header of group k, in table row r: one cell across the columns
// shown, which names the row. It is neither selectable nor a file.
function groupRowHtml(k, r) {
  return `<div class="gh" role="row" aria-rowindex="${r + 2}" data-group="${k}" style="top:${r * ROW}px">` +
    `<div class="cell" role="rowheader" aria-colspan="${shownColumns().length}">${esc(groupText(k))}</div></div>`;
}
// Names, and the lines that content hits matched, go into the drawn rows
// as text, with what the search matched marked.
function fillNames() {
  for (const row of $('spacer').querySelectorAll('.tr')) {
    const id = state.view[Number(row.dataset.i)];
    const name = state.results.names[id];
    fillMarked(row.querySelector('.nm'), name, nameSpans(name, state.searchCrit));
    const line = row.querySelector('.ln');
    if (!line) continue;
    const text = state.results.lines.get(id) || '';
    const needle = state.searchCrit ? state.searchCrit.content : '';
    const shown = matchInSight(text, findAll(text, needle, true, state.searchCrit?.accents === false));
    fillMarked(line, shown.text, shown.spans);
  }
}
// The name column is narrow: a line whose first match stands far in is
// shown from a little before it, "…" where it was cut.
const LINE_LEAD = 20;
function matchInSight(text, spans) {
  if (!spans.length || spans[0][0] <= LINE_LEAD) return { text, spans };
  let cut = spans[0][0] - LINE_LEAD;
  if (/[\udc00-\udfff]/.test(text[cut])) cut++;
  return { text: '…' + text.slice(cut), spans: spans.map(([s, e]) => [s - cut + 1, e - cut + 1]) };
}
function markHeaders() {
  for (const cell of $('theadRow').children) {
    const sort = cell.dataset.k !== state.sortK ? 'none' : state.sortDir === 1 ? 'ascending' : 'descending';
    cell.setAttribute('aria-sort', sort);
  }
}
function draw() {
  const chosen = chosenCount();
  $('stSel').textContent = chosen > 0 ? fmtN(chosen) + ' selected' : '';
  const body = $('tbody');
  const rows = tableRows();
  const first = Math.max(0, Math.floor(body.scrollTop / ROW) - 5);
  const last = Math.min(rows, Math.ceil((body.scrollTop + body.clientHeight) / ROW) + 5);
  refitCuts();
  const now = new Date();
  let html = '';
  let k = groupAtRow(first);
  for (let r = first; r < last; r++) {
    if (isGroupHeader(r, k + 1)) k++;
    if (isGroupHeader(r, k)) html += groupRowHtml(k, r);
    else html += rowHtml(viewHit(r - k - 1), r - k - 1, r, k, now);
  }
  $('spacer').innerHTML = html;
  fillNames();
  body.setAttribute('aria-rowcount', rows + 1);
  if ($('selRow')) body.setAttribute('aria-activedescendant', 'selRow');
  else body.removeAttribute('aria-activedescendant');
  markHeaders();
}

function headerClick(k) {
  cycleSort(k);
  applyView();
}

// Opening more files (or folders) than this at once asks first.
const OPEN_ASK = 10;
function copyLines(lines, what) {
  const said = lines.length === 1 ? what + ' copied' : fmtN(lines.length) + ' ' + what.toLowerCase() + 's copied';
  navigator.clipboard.writeText(lines.join('\n')).then(() => toast(said), () => {});
}
// Does `action` with the hits given: opens them, shows each folder they
// lie in once, or copies their paths or names, one a line.
function act(action, hits) {
  if (hits.length === 0) return;
  if (action === 'open' || action === 'folder') {
    const targets = action === 'open' ? hits : [...new Map(hits.map((h) => [h.d, h])).values()];
    const noun = action === 'open' ? ' files?' : ' folders?';
    if (targets.length > OPEN_ASK && !confirm('Open ' + fmtN(targets.length) + noun)) return;
    for (const hit of targets) {
      api('/api/open', { ...pathMember(hit), mode: action === 'open' ? 'file' : 'folder' }).catch(() => {});
    }
  } else if (action === 'copy') {
    copyLines(hits.map(fullPath), 'Path');
  } else if (action === 'copyname') {
    copyLines(hits.map((h) => h.n), 'Name');
  } else if (action === 'trash') {
    askTrash(hits.map((h) => h.id));
  }
}
function actSel(action) {
  if (!selected()) return;
  if (action === 'export') exportResults(true);
  else act(action, pickedHits());
}
// Hit numbers, ascending, as the export names them: runs.
function runsOf(ids) {
  const runs = [];
  for (const id of ids) {
    const run = runs[runs.length - 1];
    if (run && run[1] === id - 1) run[1] = id;
    else runs.push([id, id]);
  }
  return runs;
}
// Every hit still in the table: those moved to the Recycle Bin are gone
// from the disk, while the server keeps the search's hits as they came.
function* keptIds() {
  const gone = removedIds();
  for (let id = 0; id < state.results.length; id++) if (!gone.has(id)) yield id;
}
// Every hit of the search to a CSV file, or only the hits chosen.
function exportResults(chosen = false) {
  const runs = chosen ? runsOf(Uint32Array.from(state.picked).sort())
    : removedIds().size > 0 ? runsOf(keptIds()) : null;
  if (runs && runs.length === 0) {
    toast('No results to export');
    return;
  }
  api('/api/export', runs ? { runs, of: state.results.length } : {})
    .then((r) => toast(r.ok ? 'Saved to ' + r.path : r.error || 'Export failed'))
    .catch(() => toast('Export failed'));
}

// The menu opened from the keyboard takes the focus and gives it back to
// the grid when it closes.
function showCtxMenu(x, y, menu = $('menu')) {
  hideCtxMenu();
  menu.hidden = false;
  menu.style.left = Math.min(x, innerWidth - menu.offsetWidth - 4) + 'px';
  menu.style.top = Math.min(y, innerHeight - menu.offsetHeight - 4) + 'px';
  menu.firstElementChild.focus({ preventScroll: true });
}
function hideCtxMenu() {
  for (const menu of [$('menu'), $('colMenu')]) {
    if (menu.hidden) continue;
    const hadFocus = menu.contains(document.activeElement);
    menu.hidden = true;
    if (hadFocus) $('tbody').focus({ preventScroll: true });
  }
}
function ctxMenuKey(e) {
  const items = [...e.currentTarget.children];
  const at = items.indexOf(document.activeElement);
  const to = listStep(e.key, at, items.length, { wrap: true });
  if (to !== null) {
    e.preventDefault();
    items[to].focus();
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    e.stopPropagation();
    document.activeElement.click();
  } else if (e.key === 'Tab') {
    e.preventDefault();
    hideCtxMenu();
  }
}
function rowAt(e) {
  const row = e.target.closest('.tr');
  return row ? Number(row.dataset.i) : -1;
}
// The group whose header row the event is on, or -1.
function groupHeaderAt(e) {
  const row = e.target.closest('.gh');
  return row ? Number(row.dataset.group) : -1;
}
function select(i) {
  setSelection(i);
  draw();
}
// What a click on row i chooses: with Shift the rows from the last one
// chosen, with Ctrl that row besides the others (or no longer), else that
// row alone.
function clickRow(e, i) {
  if (i >= 0 && e.shiftKey) extendSelection(i);
  else if (i >= 0 && (e.ctrlKey || e.metaKey)) toggleSelection(i);
  else setSelection(i);
  draw();
}
// Rows a page key moves: those that fit below the header, less one so
// that the row last seen stays in sight.
function pageRows() {
  const body = $('tbody');
  return Math.max(1, Math.floor((body.clientHeight - $('thead').offsetHeight) / ROW) - 1);
}
// Scrolls the body just enough to show the row of the hit at place i below
// the header, and above a group's first copy the group's own header.
function scrollToRow(i) {
  const body = $('tbody');
  const r = rowOfHit(i);
  const bottom = (r + 1) * ROW;
  const top = isGroupHeader(r - 1, groupOfHit(i)) ? bottom - 2 * ROW : bottom - ROW;
  const room = body.clientHeight - $('thead').offsetHeight;
  if (top < body.scrollTop) body.scrollTop = top;
  else if (bottom > body.scrollTop + room) body.scrollTop = bottom - room;
}
// Where a key takes the cursor, or null for a key that does not move it:
// the steps go through the table's rows, a group's header row passed over
// in the key's direction.
function keyTarget(key) {
  const at = state.selIdx >= 0 ? rowOfHit(state.selIdx) : -1;
  const to = listStep(key, at, tableRows(), { page: pageRows() });
  if (to === null) return null;
  return hitNearRow(to, key === 'ArrowUp' || key === 'PageUp' ? -1 : 1);
}
function tableKey(e) {
  // Down in the name box has already moved into the grid.
  if (e.defaultPrevented) return;
  const focus = document.activeElement;
  if (isTextField(focus) || (focus && ['SELECT', 'TEXTAREA'].includes(focus.tagName))) return;
  if (focus && focus.closest('#menu, #menubar, #newsPanel, [role=columnheader], pre')) return;
  const view = state.view;
  if (anyOvOpen() || view.length === 0) return;
  // The arrows move the selection from anywhere outside a field; the other
  // keys act only in the grid itself or with the focus nowhere, so that
  // Enter on a button presses the button.
  const inGrid = !focus || focus === document.body || focus === $('tbody');
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp' && !inGrid) return;
  if (e.key === 'Enter') {
    if (selected()) {
      e.preventDefault();
      actSel('open');
    }
    return;
  }
  if ((e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) && selected()) {
    e.preventDefault();
    scrollToRow(state.selIdx);
    draw();
    const box = $('selRow').getBoundingClientRect();
    showCtxMenu(box.left + 40, box.bottom);
    return;
  }
  const next = keyTarget(e.key);
  if (next === null) return;
  e.preventDefault();
  scrollToRow(next);
  if (e.shiftKey) extendSelection(next);
  else setSelection(next);
  draw();
  showPreview(viewHit(next));
}
// Ctrl+A chooses every row shown, and in a text field, as ever, its text.
function selectAllOrText() {
  const focus = document.activeElement;
  if (isTextField(focus)) {
    focus.select?.();
    return;
  }
  selectAll();
  draw();
}
// Down from the name box goes to the results, choosing the first row when
// none is chosen.
function nameBoxKey(e) {
  if (e.key !== 'ArrowDown' || e.altKey || e.ctrlKey || e.shiftKey || state.view.length === 0) return;
  e.preventDefault();
  const body = $('tbody');
  body.focus({ preventScroll: true });
  if (!selected()) {
    body.scrollTop = 0;
    setSelection(0);
    showPreview(viewHit(0));
  }
  scrollToRow(state.selIdx);
  draw();
}
// A row dragged out of the window carries its file, which the browser
// copies where it is dropped, and the paths of the rows chosen as text.
function rowDragStart(e) {
  const i = rowAt(e);
  if (i < 0) return;
  if (!state.picked.has(state.view[i])) select(i);
  const hit = viewHit(i);
  const hits = pickedHits();
  e.dataTransfer.effectAllowed = 'copy';
  e.dataTransfer.setData('text/plain', hits.map(fullPath).join('\n'));
  if (hit.f) return;
  // The name is the drag data's second field, up to the next colon.
  const url = location.origin + tokenUrl('/api/file', '&' + pathQuery(hit));
  e.dataTransfer.setData('DownloadURL', 'application/octet-stream:' + hit.n.replace(/:/g, '_') + ':' + url);
}

function installTable() {
  const body = $('tbody');
  body.addEventListener('scroll', draw);
  window.addEventListener('resize', draw);
  $('theadRow').addEventListener('click', (e) => {
    const cell = e.target.closest('.cell');
    if (cell && !e.target.closest('.grip')) headerClick(cell.dataset.k);
  });
  body.addEventListener('click', (e) => {
    if (e.target.closest('#thead')) return;
    const k = groupHeaderAt(e);
    if (k >= 0) {
      chooseGroup(k, e.ctrlKey || e.metaKey);
      draw();
      showPreview(viewHit(state.selIdx));
      return;
    }
    const i = rowAt(e);
    clickRow(e, i);
    if (i >= 0) showPreview(viewHit(i));
  });
  body.addEventListener('dblclick', (e) => {
    const i = rowAt(e);
    if (i >= 0) act('open', [viewHit(i)]);
  });
  body.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (e.target.closest('#thead')) {
      fillColumnMenu();
      showCtxMenu(e.clientX, e.clientY, $('colMenu'));
      return;
    }
    const k = groupHeaderAt(e);
    if (k >= 0) {
      chooseGroup(k, false);
      draw();
      showCtxMenu(e.clientX, e.clientY);
      return;
    }
    const i = rowAt(e);
    if (i < 0) return;
    if (!state.picked.has(state.view[i])) select(i);
    showCtxMenu(e.clientX, e.clientY);
  });
  $('spacer').addEventListener('dragstart', rowDragStart);
  $('qName').addEventListener('keydown', nameBoxKey);
  $('menu').addEventListener('click', (e) => {
    const item = e.target.closest('[data-act]');
    if (!item) return;
    hideCtxMenu();
    actSel(item.dataset.act);
  });
  $('menu').addEventListener('keydown', ctxMenuKey);
  $('colMenu').addEventListener('keydown', ctxMenuKey);
  $('theadRow').addEventListener('keydown', (e) => {
    if (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) {
      e.preventDefault();
      const box = e.target.getBoundingClientRect();
      fillColumnMenu();
      showCtxMenu(box.left, box.bottom, $('colMenu'));
      return;
    }
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    headerClick(e.target.dataset.k);
  });
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('#menu, #colMenu')) hideCtxMenu();
  });
  $('filterIn').addEventListener('input', applyView);
  $('btnExport').addEventListener('click', () => exportResults());
}
