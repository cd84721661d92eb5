'use strict';
// ======================================================================
// The name box's query: one state with the sidebar's type, size and dates
// ======================================================================
// In the default mode ("Contains words") the name box holds a query that
// the server reads (ext:, size:, dm:, |, ! …). The sidebar's types, size
// and dates are written into it as ext:, size: and dm: or dc: terms, and
// read back from it by the server's own reader (/api/query), so the two
// never disagree; the search then sends the query alone for them. Dates
// the sidebar cannot show (under | or !, or a second date) stay the box's
// alone, and the date fields say so and wait until the box lets them go.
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
// The date list's choice as a term: a day's word, else its days.
function dateTerm() {
  const key = $('dateField').value === 'created' ? 'dc:' : 'dm:';
  const preset = $('datePreset').value;
  if (preset === 'today' || preset === 'yesterday') return key + preset;
  const [from, to] = dateBounds();
  if (!from && !to) return '';
  return key + (from === to ? from : from + '..' + to);
}
function datesInQuery() {
  return $('datePreset').value === 'query';
}

// The box's own text without its top-level terms that stand for the
// sidebar: ext: and size:, and dm: and dc: while the sidebar shows them.
function filterTerm(withDates) {
  return new RegExp('(^|\\s)(?:ext|size' + (withDates ? '|dm|dc' : '') + '):(?:"[^"]*"|[^\\s|"]*)(?=\\s|$)', 'gi');
}
function queryWithoutFilters(text) {
  return text.replace(filterTerm(!datesInQuery()), '$1').replace(/\s+/g, ' ').trim();
}

// Writes the sidebar's types, extensions, size and dates into the box.
function writeFiltersIntoQuery() {
  if (!queryMode()) return;
  const exts = [...new Set(extList().map((e) => e.toLowerCase()))];
  const [min, max] = sizeBounds();
  const terms = [queryWithoutFilters($('qName').value)];
  if (exts.length > 0) terms.push('ext:' + exts.join(';'));
  terms.push(sizeTerm(min, max));
  if (!datesInQuery()) terms.push(dateTerm());
  $('qName').value = terms.filter(Boolean).join(' ');
  clearQueryError();
}

// Sets the date fields from the days the server read in the query: a
// range of the list when the days are one, else the custom range; or,
// with `inTree`, the note that the query's dates are its own.
function showDatesOf(c, inTree) {
  $('dateField').disabled = inTree;
  $('datePreset').disabled = inTree;
  $('dateNote').hidden = !inTree;
  let preset = 'query';
  if (!inTree) {
    if (c.from || c.to) $('dateField').value = c.dateField === 'created' ? 'created' : 'modified';
    const isRange = (p) => {
      const days = presetDays(p);
      return days !== null && days[0] === c.from && days[1] === c.to;
    };
    const ranges = Array.from($('datePreset').options, (o) => o.value);
    preset = !c.from && !c.to ? 'any' : ranges.find(isRange) || 'custom';
  }
  $('datePreset').value = preset;
  $('dateCustom').hidden = preset !== 'custom';
  if (preset === 'custom') {
    $('dFrom').value = c.from;
    $('dTo').value = c.to;
  }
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

// Gives a search shown the words its query found in names, and its
// content: text, for the marks of the table and the preview.
function readQueryMarks(shown) {
  api('/api/query?text=' + encodeURIComponent(shown.query)).then((reply) => {
    if (state.searchCrit !== shown || !reply.criteria) return;
    shown.words = reply.words;
    shown.content = shown.content || reply.criteria.content;
    fillNames();
  }).catch(() => {});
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
        showDatesOf(reply.criteria, reply.datesInTree);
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
  for (const id of ['sizePreset', 'minUnit', 'maxUnit', 'dateField', 'datePreset', 'dFrom', 'dTo']) {
    $(id).addEventListener('change', writeFiltersIntoQuery);
  }
  $('qMode').addEventListener('change', () => {
    clearQueryError();
    if (queryMode()) {
      writeFiltersIntoQuery();
      return;
    }
    $('qName').value = queryWithoutFilters($('qName').value);
    // Outside the query the fields are the search's dates again.
    if (datesInQuery()) showDatesOf({ from: '', to: '' }, false);
  });
}
