'use strict';
// ======================================================================
// Preview pane
// ======================================================================
const PV_KINDS = {
  picture: 'jpg jpeg png gif webp bmp svg ico avif',
  video: 'mp4 m4v webm mov ogv',
  music: 'mp3 wav ogg m4a aac flac opus weba',
  pdf: 'pdf',
  text: 'txt md csv log json xml html htm css js ts py php go c cpp h cs java ini cfg conf sql yml yaml bat cmd ps1 sh ' +
    'srt vtt rtf tsv docx',
};
const PROGRAM_EXTS = TYPES.find((t) => t.key === 'programs').exts.split(' ');
const OPEN_NOTE = '<br>Click <b>Open</b> to use its normal Windows app.';
let pvCur = null;

function pvKind(hit) {
  if (hit.f) return 'folder';
  const ext = extOf(hit.n);
  for (const [kind, exts] of Object.entries(PV_KINDS)) if (ext && exts.split(' ').includes(ext)) return kind;
  return 'other';
}
function fileUrl(path) {
  return tokenUrl('/api/file', '&path=' + encodeURIComponent(path));
}
function pvEmpty() {
  pvCur = null;
  $('pv').innerHTML = '<div class="pvPlace"><div class="big">👁</div><p><b>Live preview</b></p>' +
    '<p>Click any result to preview images, PDFs, documents, music and videos here.</p></div>';
}
function setPv(on) {
  pvOn = on;
  $('pv').hidden = !on;
  $('res').classList.toggle('pv', on);
  $('btnPv').classList.toggle('on', on);
  $('btnPv').setAttribute('aria-pressed', on);
  storeSet('sk_pv', on ? '1' : '0');
  draw();
  refreshMenuMarks();
  if (on && selected()) showPreview(view[selIdx]);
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
      return `<iframe src="${esc(url + '#toolbar=0&view=FitH')}" title="PDF preview"></iframe>`;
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
  if (!pvOn || !hit) return;
  const path = fullPath(hit);
  if (path === pvCur) return;
  pvCur = path;
  const kind = pvKind(hit);
  const url = fileUrl(path);
  const info = [['Folder', esc(hit.d)]];
  if (!hit.f) info.push(['Size', esc(fmtSize(hit.s, false)) + ' (' + fmtN(hit.s) + ' bytes)']);
  info.push(['Modified', fmtDate(hit.m)], ['Created', fmtDate(hit.c)]);
  const pane = $('pv');
  pane.innerHTML =
    `<div class="pvHead">${badge(hit)}<div><div class="pvName">${esc(hit.n)}</div>` +
    `<div class="small">${esc(pvHeadLine(hit))}</div></div></div>` +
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
    if (b) act(b.dataset.pv, hit);
  });
  const media = pane.querySelector('.media');
  if (media) wireMedia(media, kind);
  if (kind === 'text') peekText(path, pane.querySelector('.pvText'));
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
function peekText(path, box) {
  fetch(tokenUrl('/api/peek', '&path=' + encodeURIComponent(path)))
    .then((r) => r.json())
    .then((reply) => {
      if (pvCur !== path || !box.isConnected) return;
      if (reply.kind === 'text') {
        // The text scrolls in its box; the keyboard scrolls it when it has the focus.
        box.innerHTML = `<pre class="${reply.doc ? 'doc' : ''}" tabindex="0">` +
          `${reply.text ? esc(reply.text) : '(empty file)'}</pre>` +
          (reply.truncated ? '<span class="pvMore">… open the file to see the rest</span>' : '');
      } else {
        box.innerHTML = `<div class="pvMsg">${esc(reply.error || 'No text preview')}${OPEN_NOTE}</div>`;
      }
    })
    .catch(() => {});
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
  $('btnPv').addEventListener('click', () => setPv(!pvOn));
  $('zoom').addEventListener('click', hideZoom);
  $('zoom').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      hideZoom();
    } else if (e.key === 'Tab') {
      e.preventDefault();
    }
  });
  pvOn = storeGet('sk_pv') !== '0';
  pvEmpty();
}
