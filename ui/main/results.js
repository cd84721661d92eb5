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
function sortKey(hit, k) {
  switch (k) {
    case 'n': return hit._n ?? (hit._n = hit.n.toLowerCase());
    case 'd': return hit._d ?? (hit._d = hit.d.toLowerCase());
    case 'x': return hit._x ?? (hit._x = extOf(hit.n));
    default: return hit[k];
  }
}
// The order the view is kept in, or null for arrival order: a key per hit
// and a direction. Ties keep arrival order in either direction.
function viewOrder() {
  if (sortK) {
    const k = sortK;
    return { key: (hit) => sortKey(hit, k), dir: sortDir };
  }
  if (isDup) return { key: (hit) => hit.g || 0, dir: 1 };
  return null;
}
function compareKeys(a, b, dir) {
  return a < b ? -dir : a > b ? dir : 0;
}
// A sorted copy of the hits; the sort is stable.
function sortedHits(hits, order) {
  const keyed = hits.map((hit) => [order.key(hit), hit]);
  keyed.sort((a, b) => compareKeys(a[0], b[0], order.dir));
  return keyed.map((pair) => pair[1]);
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
// Merges the hits that arrived after the view was built into it, in place.
// The newcomers are sorted on their own, then laid in from the back; on
// equal keys an older hit stays first, which is where a stable sort of the
// whole list puts it. Hits that sort after every older one cost no moves.
function extendView(filter, order) {
  let fresh = results.slice(built.upTo);
  if (filter) fresh = fresh.filter((h) => filterKey(h).includes(filter));
  if (!order) {
    if (view !== results) for (const hit of fresh) view.push(hit);
    return;
  }
  fresh = sortedHits(fresh, order);
  let i = view.length - 1;
  let j = fresh.length - 1;
  let w = i + fresh.length;
  view.length = w + 1;
  while (j >= 0) {
    if (i >= 0 && compareKeys(order.key(view[i]), order.key(fresh[j]), order.dir) > 0) view[w--] = view[i--];
    else view[w--] = fresh[j--];
  }
}
function buildView(filter) {
  const order = viewOrder();
  const same = built && built.source === results && built.filter === filter && built.sortK === sortK &&
    built.sortDir === sortDir && built.isDup === isDup && built.upTo <= results.length;
  if (same) {
    extendView(filter, order);
  } else {
    built = { source: results, filter, sortK, sortDir, isDup };
    rebuildView(filter, order);
  }
  built.upTo = results.length;
}
function countText(filter) {
  if (results.length === 0) return es ? 'Searching…' : 'No results';
  if (isDup) {
    const groups = new Set(view.map((h) => h.g)).size;
    return fmtN(view.length) + ' duplicate files in ' + fmtN(groups) + ' groups';
  }
  return fmtN(view.length) + (filter ? ' of ' + fmtN(results.length) : '') + (view.length === 1 ? ' result' : ' results');
}

function applyView() {
  const filter = $('filterIn').value.toLowerCase().trim();
  buildView(filter);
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

function badge(hit) {
  if (hit.f) return '<span class="badge" style="background:#d97706">📁</span>';
  const ext = extOf(hit.n);
  const color = EXTCOLOR.get(ext) || '#64748b';
  return `<span class="badge" style="background:${color}">${esc(ext ? [...ext].slice(0, 4).join('') : '—')}</span>`;
}
function typeCell(hit) {
  if (hit.g > 0) return `<span class="grp" title="Duplicate group">#${hit.g}</span>`;
  if (hit.f) return 'Folder';
  const ext = extOf(hit.n);
  return ext ? esc(ext.toUpperCase()) : 'File';
}
function rowHtml(hit, i) {
  return `<div class="tr cols${i % 2 ? ' odd' : ''}${i === selIdx ? ' sel' : ''}" data-i="${i}" style="top:${i * ROW}px">` +
    `<div class="cell cn" title="${esc(hit.n)}">${badge(hit)}<span class="nm">${esc(hit.n)}</span></div>` +
    `<div class="cell cd" title="${esc(hit.d)}">${esc(hit.d)}</div>` +
    `<div class="cell cs">${fmtSize(hit.s, hit.f)}</div>` +
    `<div class="cell">${fmtDate(hit.m)}</div>` +
    `<div class="cell cx">${typeCell(hit)}</div></div>`;
}
function draw() {
  $('stSel').textContent = selected() ? '1 selected' : '';
  const body = $('tbody');
  const first = Math.max(0, Math.floor(body.scrollTop / ROW) - 5);
  const last = Math.min(view.length, Math.ceil((body.scrollTop + body.clientHeight) / ROW) + 5);
  let html = '';
  for (let i = first; i < last; i++) html += rowHtml(view[i], i);
  $('spacer').innerHTML = html;
  // The header stays aligned with the rows above the body's scroll bar.
  $('thead').style.paddingRight = body.offsetWidth - body.clientWidth + 'px';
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

function hideCtxMenu() {
  $('menu').hidden = true;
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
function tableKey(e) {
  if (!['ArrowDown', 'ArrowUp', 'Enter'].includes(e.key)) return;
  const focus = document.activeElement;
  if (isTextField(focus) || (focus && ['SELECT', 'TEXTAREA'].includes(focus.tagName))) return;
  if (anyOvOpen() || view.length === 0) return;
  if (e.key === 'Enter') {
    if (selected()) {
      e.preventDefault();
      act('open', view[selIdx]);
    }
    return;
  }
  e.preventDefault();
  const step = e.key === 'ArrowDown' ? 1 : -1;
  const next = selIdx < 0 ? 0 : Math.min(view.length - 1, Math.max(0, selIdx + step));
  const body = $('tbody');
  const top = next * ROW;
  if (top < body.scrollTop) body.scrollTop = top;
  else if (top + ROW > body.scrollTop + body.clientHeight) body.scrollTop = top + ROW - body.clientHeight;
  select(next);
  showPreview(view[next]);
}

function installTable() {
  const body = $('tbody');
  body.addEventListener('scroll', () => {
    $('thead').scrollLeft = body.scrollLeft;
    draw();
  });
  window.addEventListener('resize', draw);
  $('theadRow').addEventListener('click', (e) => {
    const cell = e.target.closest('.cell');
    if (cell) headerClick(cell.dataset.k);
  });
  body.addEventListener('click', (e) => {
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
    const menu = $('menu');
    menu.style.left = Math.min(e.clientX, innerWidth - 200) + 'px';
    menu.style.top = Math.min(e.clientY, innerHeight - 170) + 'px';
    menu.hidden = false;
  });
  $('menu').addEventListener('click', (e) => {
    const item = e.target.closest('[data-act]');
    if (!item) return;
    hideCtxMenu();
    actSel(item.dataset.act);
  });
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('#menu')) hideCtxMenu();
  });
  $('filterIn').addEventListener('input', applyView);
  $('btnExport').addEventListener('click', exportResults);
}
