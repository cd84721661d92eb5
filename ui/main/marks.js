'use strict';
// ======================================================================
// Highlights: where a text occurs, found as the server finds it, and
// marked without any of the text becoming markup
// ======================================================================
// Spans are [start, end) offsets into the original JavaScript string.

// The text as the server compares names and contents: lowered one code
// point at a time, each code point becoming the first code point of its
// lower case, which is its simple mapping (only U+0130 lowers to two);
// with `accents` false each code point is first its canonical
// decomposition less its nonspacing marks (Hangul syllables stay whole),
// and with `lower` false it keeps its case. `at[i]` is the offset in `text`
// of the unit `i` of `low`, and `at[low.length]` is the text's length, so a
// match takes in the marks that follow its last letter; `at` is null when
// the offsets are the same.
function foldCase(text, { lower = true, accents = true } = {}) {
  if (/^[\0-\x7f]*$/.test(text)) return { low: lower ? text.toLowerCase() : text, at: null };
  let low = '';
  const at = [];
  let from = 0;
  for (const ch of text) {
    let folded = accents || isHangulSyllable(ch) ? ch : ch.normalize('NFD').replace(/\p{Mn}/gu, '');
    if (lower) folded = Array.from(folded, (c) => String.fromCodePoint(c.toLowerCase().codePointAt(0))).join('');
    for (let k = 0; k < folded.length; k++) at.push(from);
    low += folded;
    from += ch.length;
  }
  at.push(from);
  return { low, at };
}
function isHangulSyllable(ch) {
  const cp = ch.codePointAt(0);
  return cp >= 0xac00 && cp <= 0xd7a3;
}
function originalAt(folded, i) {
  return folded.at ? folded.at[i] : i;
}

// Every occurrence of needle in text, left to right and not overlapping,
// ignoring case by code point when asked, and accents too.
function findAll(text, needle, ignoreCase, ignoreAccents = false) {
  if (!needle) return [];
  const how = { lower: ignoreCase, accents: !ignoreAccents };
  const plain = ignoreCase || ignoreAccents;
  const hay = plain ? foldCase(text, how) : { low: text, at: null };
  const want = plain ? foldCase(needle, how).low : needle;
  const spans = [];
  for (let i = hay.low.indexOf(want); i >= 0; i = hay.low.indexOf(want, i + want.length)) {
    spans.push([originalAt(hay, i), originalAt(hay, i + want.length)]);
  }
  return spans;
}

// The spans in order, those that overlap or touch joined into one.
function mergeSpans(spans) {
  const sorted = spans.filter(([s, e]) => s < e).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const out = [];
  for (const [s, e] of sorted) {
    const last = out[out.length - 1];
    if (last && s <= last[1]) last[1] = Math.max(last[1], e);
    else out.push([s, e]);
  }
  return out;
}

// The server counts [start, length] in code points; a string counts UTF-16
// units. Spans outside the text are dropped.
function codePointSpans(text, at) {
  const starts = [];
  let unit = 0;
  for (const ch of text) {
    starts.push(unit);
    unit += ch.length;
  }
  starts.push(unit);
  const spans = [];
  for (const pair of Array.isArray(at) ? at : []) {
    const [start, length] = Array.isArray(pair) ? pair : [];
    if (!Number.isInteger(start) || !Number.isInteger(length) || start < 0 || length <= 0) continue;
    if (start + length >= starts.length) continue;
    spans.push([starts[start], starts[start + length]]);
  }
  return mergeSpans(spans);
}

// Fills el with text, the spans (ordered, not overlapping) inside <mark>.
function fillMarked(el, text, spans) {
  const parts = document.createDocumentFragment();
  let from = 0;
  for (const [s, e] of spans) {
    if (s > from) parts.append(text.slice(from, s));
    const mark = document.createElement('mark');
    mark.textContent = text.slice(s, e);
    parts.append(mark);
    from = e;
  }
  if (from < text.length) parts.append(text.slice(from));
  el.replaceChildren(parts);
}

// The parts of a name that a search's name text matched, by the rules of
// the server's name test; none for wildcard and regular-expression
// patterns, whose matches the page cannot tell. A query's search marks
// the words the server read in it (`words`), each wherever it occurs.
function nameSpans(name, crit) {
  const fold = crit && !crit.matchCase;
  const ignoreAccents = crit?.accents === false;
  if (crit?.words) return mergeSpans(crit.words.flatMap((word) => findAll(name, word, fold, ignoreAccents)));
  const want = crit ? crit.name.trim() : '';
  if (!want) return [];
  const how = { lower: fold, accents: !ignoreAccents };
  const prepare = (text) => (fold || ignoreAccents ? foldCase(text, how) : { low: text, at: null });
  const wanted = prepare(want).low;
  switch (crit.nameMode) {
    case 'contains':
      return mergeSpans(wanted.split(/\s+/).flatMap((word) => findAll(name, word, fold, ignoreAccents)));
    case 'starts': {
      const whole = prepare(name);
      return whole.low.startsWith(wanted) ? [[0, originalAt(whole, wanted.length)]] : [];
    }
    case 'exact': {
      if (prepare(name).low === wanted) return [[0, name.length]];
      // The name less its last extension, as the exact test tries it too.
      const dot = name.lastIndexOf('.');
      return dot > 0 && prepare(name.slice(0, dot)).low === wanted ? [[0, dot]] : [];
    }
    default:
      return [];
  }
}
