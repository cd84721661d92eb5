'use strict';
// ======================================================================
// Results table
// ======================================================================
const ROW = 34;
const COLS = [['n', 'Name'], ['d', 'Folder'], ['s', 'Size'], ['m', 'Modified'], ['x', 'Type']];
// Keyed by file names' extensions: a Map, so that "constructor" is no key.
const EXTCOLOR = new Map();
for (const t of TYPES) for (const e of t.exts.split(' ')) EXTCOLOR.set(e, t.color);

// Lower-cased keys are worked out once per hit: a sort or a filter over
// hundreds of thousands of hits would otherwise repeat them at every redraw.
function filterKey(hit) {
  return hit._f || (hit._f = (hit.d + '/' + hit.n).toLowerCase());
}
// Hits of one folder arrive together and share one copy of its path, so
// the last folder's lower-cased path serves most of them; sharing it also
// makes two of them compare equal without reading their characters.
let lastFolder = null;
let lastFolderKey = '';
function folderKey(dir) {
  if (dir !== lastFolder) {
    lastFolder = dir;
    lastFolderKey = dir.toLowerCase();
  }
  return lastFolderKey;
}
// A function of its own per column: a sort calls it twice per comparison,
// millions of times, and a plain property read then costs no more than one.
const SORT_KEYS = new Map([
  ['n', (hit) => hit._n ?? (hit._n = hit.n.toLowerCase())],
  ['d', (hit) => hit._d ?? (hit._d = folderKey(hit.d))],
  ['x', (hit) => hit._x ?? (hit._x = extOf(hit.n))],
  ['s', (hit) => hit.s],
  ['m', (hit) => hit.m],
]);
// The order the view is kept in, or null for arrival order: a key per hit
// and a direction. Ties keep arrival order in either direction.
function viewOrder() {
  if (sortK) return { key: SORT_KEYS.get(sortK), dir: sortDir };
  if (isDup) return { key: (hit) => hit.g || 0, dir: 1 };
  return null;
}
function compareKeys(a, b, dir) {
  return a < b ? -dir : a > b ? dir : 0;
}
// A sorted copy of the hits; the sort is stable. Each hit keeps its key,
// so a comparison looks the two keys up: pairing every hit with its key
// made as many small arrays as there are hits, garbage at once, and a sort
// of 300,000 hits took a third longer.
function sortedHits(hits, order) {
  const { key, dir } = order;
  return hits.slice().sort((a, b) => compareKeys(key(a), key(b), dir));
}

// What the view was last built from. While hits stream, a redraw takes in
// only those that arrived since: sorting every hit again four times a
// second froze the page for a fifth of a second at 300,000 hits.
let built = null;

function rebuildView(filter, order) {
  // Without a filter or an order the view is the result list itself:
  // copying hundreds of thousands of hits while they stream would only feed
  // the garbage collector.
  const hits = filter ? results.filter((h) => filterKey(h).includes(filter)) : results;
  view = order ? sortedHits(hits, order) : hits;
}
// Merges `fresh`, hits that arrived after those in the view, into it in
// place. The newcomers are sorted on their own, then laid in from the back;
// on equal keys an older hit stays first, which is where a stable sort of
// the whole list puts it. Hits that sort after every older one cost no
// moves.
function mergeIn(fresh, filter, order) {
  if (filter) fresh = fresh.filter((h) => filterKey(h).includes(filter));
  if (!order) {
    if (view !== results) for (const hit of fresh) view.push(hit);
    return;
  }
  fresh = sortedHits(fresh, order);
  const { key, dir } = order;
  let end = view.length; // view[0, end): older hits not yet in their final place
  view.length = end + fresh.length;
  for (let j = fresh.length - 1; j >= 0; j--) {
    const k = key(fresh[j]);
    let lo = 0;
    let hi = end;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compareKeys(key(view[mid]), k, dir) > 0) hi = mid;
      else lo = mid + 1;
    }
    // The older hits that sort after this newcomer move up by one place
    // for it and for every newcomer before it, all at once.
    view.copyWithin(lo + j + 1, lo, end);
    view[lo + j] = fresh[j];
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
  const until = performance.now() + 8;
  do {
    const upTo = order ? Math.min(results.length, built.upTo + MERGE_PIECE) : results.length;
    mergeIn(results.slice(built.upTo, upTo), filter, order);
    built.upTo = upTo;
  } while (built.upTo < results.length && performance.now() < until);
  return built.upTo === results.length;
}
// Brings the view up to date with the filter, the order and the hits;
// false when hits are left for another call.
function buildView(filter) {
  const order = viewOrder();
  const same = built && built.source === results && built.filter === filter && built.sortK === sortK &&
    built.sortDir === sortDir && built.isDup === isDup && built.upTo <= results.length;
  if (same) return extendView(filter, order);
  built = { source: results, filter, sortK, sortDir, isDup, upTo: results.length };
  rebuildView(filter, order);
  return true;
}
function countText(filter) {
  if (results.length === 0) return es ? 'Searching…' : 'No results';
  if (isDup) {
    const groups = new Set(view.map((h) => h.g)).size;
    return fmtN(view.length) + ' duplicate files in ' + fmtN(groups) + ' groups';
  }
  return fmtN(view.length) + (filter ? ' of ' + fmtN(results.length) : '') + (view.length === 1 ? ' result' : ' results');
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
  const source = results;
  viewWaiters.push(() => {
    if (results === source) callback();
  });
}
function runViewWaiters() {
  const waiting = viewWaiters;
  viewWaiters = [];
  for (const callback of waiting) callback();
}
function showView(filter) {
  followSelection();
  $('count').textContent = countText(filter);
  $('spacer').style.height = view.length * ROW + 'px';
  for (const cell of $('theadRow').children) {
    const k = cell.dataset.k;
    const label = COLS.find((c) => c[0] === k)[1];
    cell.textContent = label + (k === sortK ? (sortDir === 1 ? ' ▲' : ' ▼') : '');
    cell.classList.toggle('sorted', k === sortK);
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
function typeCell(hit) {
  if (hit.g > 0) return `<span class="grp" title="Duplicate group">#${hit.g}</span>`;
  if (hit.f) return 'Folder';
  const ext = extOf(hit.n);
  return ext ? esc(ext.toUpperCase()) : 'File';
}
// What a screen reader says for a row: name, folder, size and date.
function rowLabel(hit) {
  return [hit.n, hit.d, hit.f ? 'Folder' : fmtSize(hit.s, false), fmtDate(hit.m)].join(', ');
}
// A row counts its position from the header row, which is row 1, so a
// virtualised row still reports where it stands in the whole list.
function rowHtml(hit, i) {
  const sel = i === selIdx;
  return `<div class="tr cols${i % 2 ? ' odd' : ''}${sel ? ' sel' : ''}" role="row" aria-rowindex="${i + 2}" ` +
    `aria-selected="${sel}"${sel ? ' id="selRow"' : ''} aria-label="${esc(rowLabel(hit))}" data-i="${i}" ` +
    `style="top:${i * ROW}px">` +
    `<div class="cell cn" role="gridcell" title="${esc(hit.n)}">${badge(hit)}<span class="nm"></span></div>` +
    `<div class="cell cd" role="gridcell" title="${esc(hit.d)}">${esc(hit.d)}</div>` +
    `<div class="cell cs" role="gridcell">${fmtSize(hit.s, hit.f)}</div>` +
    `<div class="cell" role="gridcell">${fmtDate(hit.m)}</div>` +
    `<div class="cell cx" role="gridcell">${typeCell(hit)}</div></div>`;
}
// Names go into the drawn rows as text, with what the search's name
// matched marked.
function fillNames() {
  for (const row of $('spacer').children) {
    const name = view[Number(row.dataset.i)].n;
    fillMarked(row.querySelector('.nm'), name, nameSpans(name, searchCrit));
  }
}
function markHeaders() {
  for (const cell of $('theadRow').children) {
    const sort = cell.dataset.k !== sortK ? 'none' : sortDir === 1 ? 'ascending' : 'descending';
    cell.setAttribute('aria-sort', sort);
  }
}
function draw() {
  $('stSel').textContent = selected() ? '1 selected' : '';
  const body = $('tbody');
  const first = Math.max(0, Math.floor(body.scrollTop / ROW) - 5);
  const last = Math.min(view.length, Math.ceil((body.scrollTop + body.clientHeight) / ROW) + 5);
  let html = '';
  for (let i = first; i < last; i++) html += rowHtml(view[i], i);
  $('spacer').innerHTML = html;
  fillNames();
  body.setAttribute('aria-rowcount', view.length + 1);
  if ($('selRow')) body.setAttribute('aria-activedescendant', 'selRow');
  else body.removeAttribute('aria-activedescendant');
  markHeaders();
}

// Three states per column: its first order (largest and newest first for
// size and date), the other order, then arrival order again.
function headerClick(k) {
  const first = k === 's' || k === 'm' ? -1 : 1;
  if (sortK !== k) {
    sortK = k;
    sortDir = first;
  } else if (sortDir === first) {
    sortDir = -first;
  } else {
    sortK = null;
    sortDir = 1;
  }
  applyView();
}

function act(action, hit) {
  if (!hit) return;
  const path = fullPath(hit);
  if (action === 'open' || action === 'folder') {
    api('/api/open', { path, mode: action === 'open' ? 'file' : 'folder' }).catch(() => {});
  } else if (action === 'copy') {
    navigator.clipboard.writeText(path).then(() => toast('Path copied'), () => {});
  } else if (action === 'copyname') {
    navigator.clipboard.writeText(hit.n).then(() => toast('Name copied'), () => {});
  }
}
function actSel(action) {
  if (selected()) act(action, view[selIdx]);
}
function exportResults() {
  api('/api/export', {})
    .then((r) => toast(r.ok ? 'Saved to ' + r.path : r.error || 'Export failed'))
    .catch(() => toast('Export failed'));
}

// The menu opened from the keyboard takes the focus and gives it back to
// the grid when it closes.
function showCtxMenu(x, y) {
  const menu = $('menu');
  menu.style.left = Math.min(x, innerWidth - 200) + 'px';
  menu.style.top = Math.min(y, innerHeight - 170) + 'px';
  menu.hidden = false;
  menu.firstElementChild.focus({ preventScroll: true });
}
function hideCtxMenu() {
  const menu = $('menu');
  if (menu.hidden) return;
  const hadFocus = menu.contains(document.activeElement);
  menu.hidden = true;
  if (hadFocus) $('tbody').focus({ preventScroll: true });
}
function ctxMenuKey(e) {
  const items = [...$('menu').children];
  const at = items.indexOf(document.activeElement);
  const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 };
  if (Object.hasOwn(moves, e.key)) {
    e.preventDefault();
    items[(moves[e.key] + items.length) % items.length].focus();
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
function select(i) {
  selIdx = i;
  selHit = i >= 0 ? view[i] : null;
  draw();
}
function clearSelection() {
  selIdx = -1;
  selHit = null;
}
// A rebuilt view moves the chosen hit's row with it: whatever the user
// then opens or copies is the file they chose. A filter that hides it ends
// the selection; the preview keeps showing it.
function followSelection() {
  selIdx = selHit ? view.indexOf(selHit) : -1;
  if (selIdx < 0) selHit = null;
}
// Rows a page key moves: those that fit below the header, less one so
// that the row last seen stays in sight.
function pageRows() {
  const body = $('tbody');
  return Math.max(1, Math.floor((body.clientHeight - $('thead').offsetHeight) / ROW) - 1);
}
// Where a movement key takes the selection, or null for other keys.
function keyTarget(key) {
  const last = view.length - 1;
  switch (key) {
    case 'ArrowDown': return selIdx < 0 ? 0 : Math.min(last, selIdx + 1);
    case 'ArrowUp': return Math.max(0, selIdx - 1);
    case 'PageDown': return Math.min(last, Math.max(0, selIdx + pageRows()));
    case 'PageUp': return Math.max(0, selIdx - pageRows());
    case 'Home': return 0;
    case 'End': return last;
    default: return null;
  }
}
// Scrolls the body just enough to show row i below the header.
function scrollToRow(i) {
  const body = $('tbody');
  const top = i * ROW;
  const room = body.clientHeight - $('thead').offsetHeight;
  if (top < body.scrollTop) body.scrollTop = top;
  else if (top + ROW > body.scrollTop + room) body.scrollTop = top + ROW - room;
}
function tableKey(e) {
  const focus = document.activeElement;
  if (isTextField(focus) || (focus && ['SELECT', 'TEXTAREA'].includes(focus.tagName))) return;
  if (focus && focus.closest('#menu, #menubar, #newsPanel, [role=columnheader], pre')) return;
  if (anyOvOpen() || view.length === 0) return;
  // The arrows move the selection from anywhere outside a field; the other
  // keys act only in the grid itself or with the focus nowhere, so that
  // Enter on a button presses the button.
  const inGrid = !focus || focus === document.body || focus === $('tbody');
  if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp' && !inGrid) return;
  if (e.key === 'Enter') {
    if (selected()) {
      e.preventDefault();
      act('open', view[selIdx]);
    }
    return;
  }
  if ((e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10')) && selected()) {
    e.preventDefault();
    scrollToRow(selIdx);
    draw();
    const box = $('selRow').getBoundingClientRect();
    showCtxMenu(box.left + 40, box.bottom);
    return;
  }
  const next = keyTarget(e.key);
  if (next === null) return;
  e.preventDefault();
  scrollToRow(next);
  select(next);
  showPreview(view[next]);
}

function installTable() {
  const body = $('tbody');
  body.addEventListener('scroll', draw);
  window.addEventListener('resize', draw);
  $('theadRow').addEventListener('click', (e) => {
    const cell = e.target.closest('.cell');
    if (cell) headerClick(cell.dataset.k);
  });
  body.addEventListener('click', (e) => {
    if (e.target.closest('#thead')) return;
    const i = rowAt(e);
    select(i);
    if (i >= 0) showPreview(view[i]);
  });
  body.addEventListener('dblclick', (e) => {
    const i = rowAt(e);
    if (i >= 0) act('open', view[i]);
  });
  body.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    const i = rowAt(e);
    if (i < 0) return;
    select(i);
    showCtxMenu(e.clientX, e.clientY);
  });
  $('menu').addEventListener('click', (e) => {
    const item = e.target.closest('[data-act]');
    if (!item) return;
    hideCtxMenu();
    actSel(item.dataset.act);
  });
  $('menu').addEventListener('keydown', ctxMenuKey);
  $('theadRow').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    headerClick(e.target.dataset.k);
  });
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('#menu')) hideCtxMenu();
  });
  $('filterIn').addEventListener('input', applyView);
  $('btnExport').addEventListener('click', exportResults);
}
