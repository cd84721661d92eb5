'use strict';
// ======================================================================
// The name box's query: one state with the sidebar's type and size
// ======================================================================
// In the default mode ("Contains words") the name box holds a query that
// the server reads (ext:, size:, dm:, |, ! …). The sidebar's types and size
// are written into it as ext: and size: terms, and read back from it by the
// server's own reader (/api/query), so the two never disagree; the search
// then sends the query alone for them.
let queryAsked = 0;
let queryReadTimer = 0;
const QUERY_READ_DELAY_MS = 250;

function queryMode() {
  return $('qMode').value === 'contains';
}

// A size as a query writes it, in the largest unit that divides it.
function sizeWord(bytes) {
  for (const [unit, n] of [['gb', UNIT.GB], ['mb', UNIT.MB], ['kb', UNIT.KB]]) {
    if (bytes % n === 0) return bytes / n + unit;
  }
  return String(bytes);
}
function sizeTerm(min, max) {
  if (min > 0 && max > 0) return 'size:' + sizeWord(min) + '..' + sizeWord(max);
  if (min > 0) return 'size:>=' + sizeWord(min);
  if (max > 0) return 'size:<=' + sizeWord(max);
  return '';
}
// The box's own text without its top-level ext: and size: terms, which
// stand for the sidebar.
const FILTER_TERM = /(^|\s)(?:ext|size):(?:"[^"]*"|[^\s|"]*)(?=\s|$)/gi;
function queryWithoutFilters(text) {
  return text.replace(FILTER_TERM, '$1').replace(/\s+/g, ' ').trim();
}

// The query's plain words, which every name found holds: the words the
// table marks.
function plainWords(text) {
  return text.split(/\s+/).filter((w) => w && !/[:|!"*?]/.test(w)).join(' ');
}

// Writes the sidebar's types, extensions and size into the box.
function writeFiltersIntoQuery() {
  if (!queryMode()) return;
  const exts = [...new Set(extList().map((e) => e.toLowerCase()))];
  const [min, max] = sizeBounds();
  const terms = [queryWithoutFilters($('qName').value)];
  if (exts.length > 0) terms.push('ext:' + exts.join(';'));
  terms.push(sizeTerm(min, max));
  $('qName').value = terms.filter(Boolean).join(' ');
  clearQueryError();
}

// Sets the chips, the extension box and the size from what the server
// read in the query.
function showFiltersOf(c) {
  const exts = new Set(c.exts);
  typeOn = [];
  for (const chip of $('typeChips').children) {
    const type = TYPES.find((t) => t.key === chip.dataset.type);
    const on = exts.size > 0 && type.exts.split(' ').every((e) => exts.has(e));
    if (on) typeOn.push(type.key);
    chip.classList.toggle('on', on);
    chip.setAttribute('aria-pressed', String(on));
  }
  const covered = new Set(typeOn.flatMap((k) => TYPES.find((t) => t.key === k).exts.split(' ')));
  $('customExt').value = c.exts.filter((e) => !covered.has(e)).join(' ');
  const preset = Object.keys(SIZE_PRESETS).find((k) =>
    SIZE_PRESETS[k][0] === c.minSize && SIZE_PRESETS[k][1] === c.maxSize);
  $('sizePreset').value = preset || 'custom';
  $('sizeCustom').hidden = Boolean(preset);
  if (!preset) {
    for (const [box, unit, bytes] of [['minSize', 'minUnit', c.minSize], ['maxSize', 'maxUnit', c.maxSize]]) {
      $(unit).value = 'KB';
      $(box).value = bytes > 0 ? String(bytes / UNIT.KB) : '';
    }
  }
}

// Asks the server what the box's query says, a moment after the typing
// stops; only the answer to the latest question is shown.
function readQueryIntoFilters() {
  clearTimeout(queryReadTimer);
  if (!queryMode()) return;
  queryReadTimer = setTimeout(() => {
    const asked = ++queryAsked;
    const text = $('qName').value;
    api('/api/query?text=' + encodeURIComponent(text)).then((reply) => {
      if (asked !== queryAsked) return;
      if (typeof reply.error === 'string') showQueryError(reply.error, reply.at);
      else {
        clearQueryError();
        showFiltersOf(reply.criteria);
      }
    }).catch(() => {});
  }, QUERY_READ_DELAY_MS);
}

// Says under the box what is wrong with what it holds: a query's fault
// with its place (code points from the start), or a pattern's error.
function showQueryError(message, at) {
  const box = $('qName');
  let text = String(message);
  if (Number.isInteger(at)) {
    text += ' (at character ' + (at + 1) + ')';
    const offset = Array.from(box.value).slice(0, at).join('').length;
    box.setSelectionRange(offset, Math.min(box.value.length, offset + 1));
  }
  box.setAttribute('aria-invalid', 'true');
  $('qErr').textContent = text;
  $('qErr').hidden = false;
}
function clearQueryError() {
  $('qName').removeAttribute('aria-invalid');
  $('qErr').hidden = true;
  $('qErr').textContent = '';
}

function installQuery() {
  $('qName').addEventListener('input', () => {
    clearQueryError();
    readQueryIntoFilters();
  });
  $('typeChips').addEventListener('click', writeFiltersIntoQuery);
  for (const id of ['customExt', 'minSize', 'maxSize']) $(id).addEventListener('input', writeFiltersIntoQuery);
  for (const id of ['sizePreset', 'minUnit', 'maxUnit']) $(id).addEventListener('change', writeFiltersIntoQuery);
  $('qMode').addEventListener('change', () => {
    clearQueryError();
    if (queryMode()) writeFiltersIntoQuery();
    else $('qName').value = queryWithoutFilters($('qName').value);
  });
}
