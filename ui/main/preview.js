'use strict';
// ======================================================================
// Preview pane
// ======================================================================
const PV_KINDS = {
  picture: 'jpg jpeg png gif webp bmp svg ico avif',
  video: 'mp4 m4v webm mov ogv',
  music: 'mp3 wav ogg m4a aac flac opus weba',
  pdf: 'pdf',
};
const PROGRAM_EXTS = TYPES.find((t) => t.key === 'programs').exts.split(' ');
const OPEN_NOTE = '<br>Click <b>Open</b> to use its normal Windows app.';
let pvCur = null;

function pvKind(hit) {
  if (hit.f) return 'folder';
  const ext = extOf(hit.n);
  for (const [kind, exts] of Object.entries(PV_KINDS)) if (ext && exts.split(' ').includes(ext)) return kind;
  return pvTextKind(ext) ? 'text' : 'other';
}
// Whether the server shows the text of files with this extension, as
// /api/info lists them: 'plain' for a text file, 'document' for an office
// document (its paragraphs), '' for neither.
function pvTextKind(ext) {
  const lists = state.info.preview || {};
  if (!ext) return '';
  if ((lists.text || []).includes(ext)) return 'plain';
  return (lists.documents || []).includes(ext) ? 'document' : '';
}
// `at` names the file as pathQuery gives it.
function fileUrl(at) {
  return tokenUrl('/api/file', '&' + at);
}
// The browser's PDF viewer opens at the page the fragment names.
function pdfFrame(url, page) {
  return `<iframe src="${esc(url + '#' + (page ? 'page=' + page + '&' : '') + 'toolbar=0&view=FitH')}" title="PDF preview"></iframe>`;
}
function pvEmpty() {
  pvCur = null;
  $('pv').innerHTML = '<div class="pvPlace"><div class="big">👁</div><p><b>Live preview</b></p>' +
    '<p>Click any result to preview images, PDFs, documents, music and videos here.</p></div>';
}
function setPv(on) {
  state.pvOn = on;
  $('pv').hidden = !on;
  $('res').classList.toggle('pv', on);
  $('btnPv').classList.toggle('on', on);
  $('btnPv').setAttribute('aria-pressed', on);
  storeSet('sk_pv', on ? '1' : '0');
  applyColumns();
  draw();
  if (on && selected()) showPreview(viewHit(state.selIdx));
}

function mediaBox(kind, hit, url) {
  switch (kind) {
    case 'folder':
      return '<div class="pvMsg"><span class="big">📁</span>Folder — click <b>Open folder</b> to see what is inside.</div>';
    case 'picture':
      return `<div class="checker"><img class="media" src="${esc(url)}" alt="${esc(hit.n)}" tabindex="0" ` +
        'role="button" aria-describedby="pvNote"></div>';
    case 'video':
      return `<video class="media" src="${esc(url)}" controls preload="metadata"></video>`;
    case 'music':
      return `<div class="disc"></div><audio class="media" src="${esc(url)}" controls preload="metadata"></audio>`;
    case 'pdf':
      return pdfFrame(url, 0);
    case 'text':
      return '<div class="pvText"><div class="pvMsg">Loading…</div></div>';
    default:
      return `<div class="pvMsg"><span class="big">${PROGRAM_EXTS.includes(extOf(hit.n)) ? '⚙️' : '📄'}</span>` +
        'No preview for this type.' + OPEN_NOTE + '</div>';
  }
}
function pvHeadLine(hit) {
  if (hit.f) return 'Folder';
  const ext = extOf(hit.n);
  return fmtSize(hit.s, false) + ' · ' + (ext ? ext.toUpperCase() + ' file' : 'File');
}
function showPreview(hit) {
  if (!state.pvOn || !hit) return;
  const at = pathQuery(hit);
  if (at === pvCur) return;
  pvCur = at;
  const kind = pvKind(hit);
  const needle = state.searchCrit && !hit.f ? state.searchCrit.content : '';
  const url = fileUrl(at);
  const info = [['Folder', esc(hit.d)]];
  if (!hit.f) info.push(['Size', esc(fmtSize(hit.s, false)) + ' (' + fmtN(hit.s) + ' bytes)']);
  info.push(['Modified', fmtDate(hit.m)], ['Created', fmtDate(hit.c)]);
  const pane = $('pv');
  pane.innerHTML =
    `<div class="pvHead">${badge(hit)}<div><div class="pvName">${esc(hit.n)}</div>` +
    `<div class="small">${esc(pvHeadLine(hit))}</div></div></div>` +
    (needle ? '<div class="pvMatches" id="pvMatches"></div>' : '') +
    `<div class="pvBox" id="pvBox">${mediaBox(kind, hit, url)}</div>` +
    (kind === 'picture' ? '<div class="small pvNote" id="pvNote">Click the picture to see it full screen.</div>' : '') +
    '<div class="pvActs">' +
    `<button class="btn accent" data-pv="open">${hit.f ? 'Open folder' : 'Open'}</button>` +
    (hit.f ? '' : '<button class="btn" data-pv="folder">Show in folder</button>') +
    '<button class="btn" data-pv="copy">Copy path</button></div>' +
    '<div class="pvInfo">' + info.map(([k, v]) => `<div><span class="k">${k}</span><span class="pvVal">${v}</span></div>`).join('') +
    '</div>';
  pane.querySelector('.pvActs').addEventListener('click', (e) => {
    const b = e.target.closest('[data-pv]');
    if (b) act(b.dataset.pv, [hit]);
  });
  const media = pane.querySelector('.media');
  if (media) wireMedia(media, kind);
  if (kind === 'pdf') guardPdfFocus(pane.querySelector('iframe'));
  // Choosing a line scrolls a text preview to it, and opens a PDF's viewer
  // at its page.
  const ignoreAccents = state.searchCrit?.accents === false;
  if (needle) listMatches(at, $('pvMatches'), needle, kind === 'pdf' ? 'page' : kind === 'text' ? 'line' : '', ignoreAccents);
  if (kind === 'text') peekText(at, pane.querySelector('.pvText'), needle, ignoreAccents);
}
function wireMedia(media, kind) {
  const box = media.closest('.pvBox');
  media.addEventListener('error', () => {
    // A file that fails after another was chosen had its pane replaced
    // already; the error is not the current preview's.
    if (!box.isConnected) return;
    $('pv').querySelector('.pvNote')?.remove();
    box.innerHTML = '<div class="pvMsg"><span class="big">🎞️</span>This file cannot be played here.' + OPEN_NOTE + '</div>';
  });
  if (kind === 'picture') {
    media.addEventListener('click', () => showZoom(media.src));
    media.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      showZoom(media.src);
    });
  }
  if (kind === 'music') {
    const disc = box.querySelector('.disc');
    media.addEventListener('play', () => disc.classList.add('playing'));
    for (const ev of ['pause', 'ended']) media.addEventListener(ev, () => disc.classList.remove('playing'));
  }
}
// The browser's PDF viewer takes the keyboard focus soon after it has
// loaded (a file it cannot read, at once): someone moving through the
// results by keyboard would find the arrow keys and Esc going to the
// document. Focus it takes while loading and for a while after goes back
// where it came from, unless the user went there by Tab; later, a click
// into the document keeps it. The frame reports no focus event when the
// viewer takes it: the page only sees its own window lose the focus, and
// the focus can be moved back only once that has been handled.
const PDF_SETTLE_MS = 3000;
let pdfSettleAt = 0;
let tabbing = false;
// What had the focus before the viewer could take it; null when nothing had.
let focusBefore = null;
function guardPdfFocus(frame) {
  pdfSettleAt = Infinity;
  frame.addEventListener('load', () => { pdfSettleAt = performance.now() + PDF_SETTLE_MS; });
}
function keepFocusFromPdf() {
  const frame = document.activeElement;
  if (!frame?.matches('#pvBox iframe') || tabbing || performance.now() >= pdfSettleAt) return;
  const back = focusBefore && focusBefore.isConnected ? focusBefore : $('tbody');
  setTimeout(() => { if (document.activeElement === frame) back.focus({ preventScroll: true }); });
}
function pvMessage(text) {
  const msg = document.createElement('div');
  msg.className = 'pvMsg';
  msg.textContent = text;
  return msg;
}
// Shows the file's text (`at` as pathQuery gives it) with every occurrence
// of needle marked, ignoring accents when the search did.
function peekText(at, box, needle, ignoreAccents) {
  fetch(tokenUrl('/api/peek', '&' + at))
    .then((r) => r.json())
    .then((reply) => {
      if (pvCur !== at || !box.isConnected) return;
      if (reply.kind !== 'text') {
        const msg = pvMessage(reply.error || 'No text preview');
        msg.insertAdjacentHTML('beforeend', OPEN_NOTE);
        box.replaceChildren(msg);
        return;
      }
      // The text scrolls in its box; the keyboard scrolls it when it has the focus.
      const pre = document.createElement('pre');
      pre.tabIndex = 0;
      if (reply.doc) {
        pre.className = 'doc';
        // The list of matches numbers a document's paragraphs, which may
        // hold line breaks: the line each starts on, for jumpToLine.
        pre.paragraphLines = Array.isArray(reply.paragraphs) ? reply.paragraphs.filter(Number.isInteger) : [];
      }
      const text = String(reply.text || '');
      if (text) fillMarked(pre, text, findAll(text, needle, true, ignoreAccents));
      else pre.textContent = '(empty file)';
      box.replaceChildren(pre);
      if (reply.truncated) {
        const more = document.createElement('span');
        more.className = 'pvMore';
        more.textContent = '… open the file to see the rest';
        box.append(more);
      }
    })
    .catch(() => {});
}

// Lists, under the heading "Matches", the lines of the file that hold the
// searched text, each with its page when the file has pages; with `jumps`
// 'line', choosing one scrolls the text preview to it, with 'page' the PDF
// preview opens at its page; ignoring accents when the search did.
function listMatches(at, box, needle, jumps, ignoreAccents) {
  const head = document.createElement('div');
  head.className = 'pvMatchHead';
  head.id = 'pvMatchT';
  head.textContent = 'Matches';
  box.replaceChildren(head, pvMessage('Loading…'));
  const shown = (reply) => {
    if (pvCur === at && box.isConnected) box.replaceChildren(head, ...matchesBody(reply, jumps));
  };
  api('/api/matches?' + at + '&text=' + encodeURIComponent(needle) + (ignoreAccents ? '&accents=false' : ''))
    .then(shown, () => shown({ error: 'Cannot list the matches' }));
}
function matchesBody(reply, jumps) {
  if (typeof reply.error === 'string') return [pvMessage(reply.error)];
  const lines = (Array.isArray(reply.lines) ? reply.lines : [])
    .filter((line) => line && Number.isInteger(line.n) && typeof line.t === 'string' &&
      (line.p === undefined || (Number.isInteger(line.p) && line.p > 0)));
  if (lines.length === 0) return [pvMessage('No line holds the text now.')];
  const list = document.createElement('ol');
  list.className = 'pvLines';
  list.setAttribute('aria-labelledby', 'pvMatchT');
  list.append(...lines.map((line) => matchItem(line, jumps)));
  if (jumps) {
    list.querySelector('button').tabIndex = 0;
    list.addEventListener('click', (e) => {
      const item = e.target.closest('button');
      if (item && jumps === 'page') jumpToPage(item);
      else if (item) jumpToLine(item);
    });
  } else {
    // Paragraphs cannot be chosen; the list itself takes the focus so
    // that the keyboard scrolls it.
    list.tabIndex = 0;
  }
  list.addEventListener('keydown', (e) => linesKey(e, list));
  const parts = [list];
  if (reply.more === true) {
    const note = document.createElement('div');
    note.className = 'small pvMatchMore';
    note.textContent = 'More lines match than the ' + fmtN(lines.length) + ' listed.';
    parts.push(note);
  }
  return parts;
}
function matchItem(line, jumps) {
  const item = document.createElement(jumps ? 'button' : 'div');
  item.className = 'pvLine';
  if (jumps) {
    item.type = 'button';
    item.tabIndex = -1;
    item.dataset.n = line.n;
    if (line.p) item.dataset.p = line.p;
  }
  const number = document.createElement('span');
  number.className = 'pvLn';
  const said = document.createElement('span');
  said.className = 'sr';
  said.textContent = 'Line ';
  number.append(said, String(line.n));
  const text = document.createElement('span');
  text.className = 'pvLt';
  fillMarked(text, line.t, codePointSpans(line.t, line.at));
  item.append(number);
  if (line.p) item.append(pageLabel(line.p));
  item.append(text);
  const li = document.createElement('li');
  li.append(item);
  return li;
}
function pageLabel(page) {
  const label = document.createElement('span');
  label.className = 'pvPg';
  const said = document.createElement('span');
  said.className = 'sr';
  said.textContent = 'Page ';
  const shown = document.createElement('span');
  shown.setAttribute('aria-hidden', 'true');
  shown.textContent = 'p. ';
  label.append(said, shown, String(page));
  return label;
}
// The keys that move through or scroll the list stay with it: the results
// table would otherwise take the arrows.
function linesKey(e, list) {
  const items = [...list.querySelectorAll('button')];
  const at = items.indexOf(document.activeElement);
  const next = listStep(e.key, at, items.length, { page: 10 });
  if (next === null) return;
  e.stopPropagation();
  if (at < 0) return;
  e.preventDefault();
  takeTurn(items[next]);
  items[next].focus();
}
// The chosen line is the list's one stop for Tab.
function takeTurn(item) {
  for (const other of item.closest('ol').querySelectorAll('button')) other.tabIndex = -1;
  item.tabIndex = 0;
}

// Where line n (from 1) of text starts, or -1 when the text has fewer lines.
function lineStart(text, n) {
  let at = 0;
  for (let k = 1; k < n; k++) {
    const feed = text.indexOf('\n', at);
    if (feed < 0) return -1;
    at = feed + 1;
  }
  return at;
}
// Puts a marker at the start of line n of the text preview and scrolls it
// into sight; false when the preview does not reach that line.
function markLine(pre, n) {
  const start = lineStart(pre.textContent, n);
  if (start < 0) return false;
  pre.querySelector('.pvAt')?.remove();
  const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
  let offset = start;
  let node = walker.nextNode();
  while (node && offset > node.length) {
    offset -= node.length;
    node = walker.nextNode();
  }
  const marker = document.createElement('span');
  marker.className = 'pvAt';
  // A line starts after a line feed, which no mark holds: only the first
  // line can start inside a mark, and then the marker goes before it.
  if (!node) pre.append(marker);
  else if (node.parentNode !== pre) node.parentNode.before(marker);
  else node.splitText(offset).before(marker);
  // Centred in the text box, but the pane moves only as far as it must,
  // so that the list stays in sight where it can.
  const pane = $('pv');
  const paneTop = pane.scrollTop;
  marker.scrollIntoView({ block: 'center', inline: 'nearest' });
  pane.scrollTop = paneTop;
  marker.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  return true;
}
function jumpToLine(item) {
  takeTurn(item);
  const n = Number(item.dataset.n);
  const pre = $('pvBox')?.querySelector('pre');
  if (!pre) return announce('The text is not shown yet');
  const line = pre.paragraphLines ? pre.paragraphLines[n - 1] : n;
  if (line !== undefined && markLine(pre, line)) announce('Showing line ' + n);
  else announce('Line ' + n + ' is past the part of the file shown here');
}

// A fresh viewer at the page: changing the fragment of one that is open
// does not move every browser's viewer.
function jumpToPage(item) {
  takeTurn(item);
  const page = Number(item.dataset.p);
  const old = $('pvBox')?.querySelector('iframe');
  if (!old || !page) return;
  const holder = document.createElement('div');
  holder.innerHTML = pdfFrame(fileUrl(pvCur), page);
  const frame = holder.firstChild;
  old.replaceWith(frame);
  guardPdfFocus(frame);
  announce('Showing page ' + page);
}

// The zoom takes the focus, so that Enter or Space closes it from the
// keyboard as a click does (Esc leaves it, as for the mouse user).
let zoomFrom = null;
function showZoom(src) {
  const zoom = $('zoom');
  zoom.innerHTML = `<img src="${esc(src)}" alt="">`;
  zoom.hidden = false;
  zoomFrom = document.activeElement;
  zoom.focus();
}
function hideZoom() {
  $('zoom').hidden = true;
  if (zoomFrom && zoomFrom.isConnected) zoomFrom.focus();
  zoomFrom = null;
}
function installPreview() {
  $('btnPv').addEventListener('click', () => setPv(!state.pvOn));
  document.addEventListener('keydown', (e) => { tabbing = e.key === 'Tab'; }, true);
  document.addEventListener('pointerdown', () => { tabbing = false; }, true);
  document.addEventListener('focusin', (e) => { if (!e.target.matches('#pvBox iframe')) focusBefore = e.target; }, true);
  // Focus that left for nothing (a click on plain text) is gone, and must
  // not come back to a field where Enter would start a new search.
  document.addEventListener('focusout', () => setTimeout(() => {
    if (document.activeElement === document.body || !document.activeElement) focusBefore = null;
  }), true);
  window.addEventListener('blur', keepFocusFromPdf);
  $('zoom').addEventListener('click', hideZoom);
  $('zoom').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      hideZoom();
    } else if (e.key === 'Tab') {
      e.preventDefault();
    }
  });
  state.pvOn = storeGet('sk_pv') !== '0';
  pvEmpty();
}
