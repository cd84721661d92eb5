'use strict';
// ======================================================================
// Result columns: which are shown, how wide, and folders cut to fit
// ======================================================================
// The user's widths and choices are kept in the preferences: `colW` holds
// the width in pixels of each column the user sized (the others share the
// room), `colShown` whether each column the user showed or hid is shown.
const COLS = [['n', 'Name'], ['d', 'Folder'], ['s', 'Size'], ['m', 'Modified'], ['x', 'Type']];
const COL_KEYS = new Set(COLS.map((c) => c[0]));
// Each column's track when the user has not sized it: without the preview
// panel, and beside it.
const COL_TRACKS = {
  n: ['minmax(220px, 2.2fr)', 'minmax(190px, 2fr)'],
  d: ['minmax(200px, 3fr)', 'minmax(110px, 1.3fr)'],
  s: ['92px', '84px'],
  m: ['104px', '96px'],
  x: ['78px', '78px'],
};
const COL_MIN = 48;
// How much a key press widens or narrows a column.
const COL_STEP = 16;

// A preference that maps column keys to values of one type; anything else
// stored under it is left out.
function columnPref(name, type) {
  const stored = prefs()[name];
  const out = {};
  if (!stored || typeof stored !== 'object') return out;
  for (const k of COL_KEYS) if (typeof stored[k] === type && (type !== 'number' || stored[k] >= COL_MIN)) out[k] = stored[k];
  return out;
}
function setColumnPref(name, type, k, value) {
  setPref(name, { ...columnPref(name, type), [k]: value });
}
// Whether column k is shown: the name always; the type column, unless the
// user chose, only without the preview panel, which takes its room.
function columnShown(k) {
  if (k === 'n') return true;
  const chosen = columnPref('colShown', 'boolean')[k];
  return chosen !== undefined ? chosen : !(k === 'x' && state.pvOn);
}
function shownColumns() {
  return COLS.map((c) => c[0]).filter(columnShown);
}
// Lays the header and the rows out by the columns shown and their widths.
function applyColumns() {
  const widths = columnPref('colW', 'number');
  const mode = state.pvOn ? 1 : 0;
  const tracks = shownColumns().map((k) => (widths[k] ? widths[k] + 'px' : COL_TRACKS[k][mode]));
  const body = $('tbody');
  body.style.setProperty('--cols', tracks.join(' '));
  body.dataset.hide = COLS.map((c) => c[0]).filter((k) => !columnShown(k)).join(' ');
  for (const cell of $('theadRow').children) cell.hidden = !columnShown(cell.dataset.k);
}
function resizeColumn(k, width) {
  setColumnPref('colW', 'number', k, Math.max(COL_MIN, Math.round(width)));
  applyColumns();
}
function headerCell(k) {
  return $('theadRow').querySelector(`[data-k="${k}"]`);
}

// ---- dragging a header's edge; Alt+Left and Alt+Right on a header ----
function installColumnResizing() {
  const row = $('theadRow');
  let drag = null;
  row.addEventListener('pointerdown', (e) => {
    const grip = e.target.closest('.grip');
    if (!grip || e.button !== 0) return;
    e.preventDefault();
    const cell = grip.closest('.cell');
    drag = { k: cell.dataset.k, x: e.clientX, width: cell.getBoundingClientRect().width };
    grip.setPointerCapture(e.pointerId);
  });
  row.addEventListener('pointermove', (e) => {
    if (drag) resizeColumn(drag.k, drag.width + e.clientX - drag.x);
  });
  const end = () => { drag = null; };
  row.addEventListener('pointerup', end);
  row.addEventListener('pointercancel', end);
  row.addEventListener('keydown', (e) => {
    if (!e.altKey || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return;
    const cell = e.target.closest('[role=columnheader]');
    if (!cell) return;
    e.preventDefault();
    const width = cell.getBoundingClientRect().width;
    resizeColumn(cell.dataset.k, width + (e.key === 'ArrowRight' ? COL_STEP : -COL_STEP));
  });
}
// A header key that sizes columns rather than one the page blocks.
function isColumnSizeKey(e) {
  return e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight') &&
    Boolean(document.activeElement?.closest?.('[role=columnheader]'));
}

// ---- the header's menu of columns ----
function fillColumnMenu() {
  for (const item of $('colMenu').children) {
    const shown = columnShown(item.dataset.col);
    item.setAttribute('aria-checked', shown);
  }
}
function toggleColumn(k) {
  setColumnPref('colShown', 'boolean', k, !columnShown(k));
  applyColumns();
  fillColumnMenu();
  draw();
}

// ---- folders cut in the middle ----
// A folder too long for its column keeps its start and, at twice the
// length, its end, the part that tells folders apart, with "…" between.
// The cuts are measured with the font of the folder cells for the width
// of the column, and kept until either changes.
const cutCanvas = document.createElement('canvas').getContext('2d');
let cutFit = { width: -1, font: '', cuts: new Map() };
const CUT_KEEP = 20000;

function folderRoom() {
  const cell = headerCell('d');
  return cell.hidden ? 0 : cell.clientWidth - 16;
}
// Starts the cuts afresh when the column's width or the folders' font
// changed.
function refitCuts() {
  const width = folderRoom();
  const font = getComputedStyle($('cutProbe')).font;
  if (width === cutFit.width && font === cutFit.font) return;
  cutCanvas.font = font;
  cutFit = { width, font, cuts: new Map() };
}
function cutMiddle(text, width, measure) {
  if (measure(text) <= width) return text;
  const chars = [...text];
  // The most characters kept, a third from the start and the rest from the
  // end, for which the cut still fits.
  const cut = (n) => {
    const head = Math.floor(n / 3);
    return chars.slice(0, head).join('') + '…' + chars.slice(chars.length - (n - head)).join('');
  };
  let lo = 0;
  let hi = chars.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >>> 1;
    if (measure(cut(mid)) <= width) lo = mid;
    else hi = mid - 1;
  }
  return cut(lo);
}
function fitFolder(folder) {
  const { cuts, width } = cutFit;
  if (width <= 0) return folder;
  let cut = cuts.get(folder);
  if (cut === undefined) {
    if (cuts.size >= CUT_KEEP) cuts.clear();
    cut = cutMiddle(folder, width, (t) => cutCanvas.measureText(t).width);
    cuts.set(folder, cut);
  }
  return cut;
}
// The folder column's width changes when the window, the panel beside the
// table, the text size or a column does; the drawn rows are refitted then.
function watchFolderWidth() {
  new ResizeObserver(() => draw()).observe(headerCell('d'));
}

function installColumns() {
  applyColumns();
  installColumnResizing();
  watchFolderWidth();
  $('colMenu').addEventListener('click', (e) => {
    const item = e.target.closest('[data-col]');
    if (item) toggleColumn(item.dataset.col);
  });
}
