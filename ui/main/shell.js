'use strict';
// ======================================================================
// Shell: storage, preferences, API client, announcements, dialogs,
// formatting; it uses nothing of the sections after it
// ======================================================================
const SITE = '@VENDOR_SITE@';
const SITE_HOST = new URL(SITE).host;
const SITE_DOMAIN = SITE_HOST.replace(/^www\./, '');
const BASE_TITLE = 'Seekwell — Tarnwick';
const $ = (id) => document.getElementById(id);
// The API token, taken from the address once, as the page loads.
const TOKEN = takeToken();

const PREF_DEF = {
  sub: true, hidden: false, recent: true, keepLoc: true, theme: 'light', size: 'm', news: true, docs: true, typing: true,
  ignoreAccents: true,
};

// Storage may be switched off or full; the page then works on defaults.
function storeGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
function storeSet(key, value) {
  try { localStorage.setItem(key, value); } catch { /* dropped: preferences last while the page is open */ }
}
function storeDel(key) {
  try { localStorage.removeItem(key); } catch { /* nothing stored to forget */ }
}
function load(key) {
  try { return JSON.parse(storeGet('sk_' + key)); } catch { return null; }
}
function save(key, value) {
  storeSet('sk_' + key, JSON.stringify(value));
}

function prefs() {
  let stored = null;
  try { stored = JSON.parse(storeGet('sk_prefs')); } catch { stored = null; }
  const isRecord = stored && typeof stored === 'object' && !Array.isArray(stored);
  // Spread, not assignment: a stored "__proto__" stays a plain key.
  return { ...PREF_DEF, ...(isRecord ? stored : {}) };
}

function api(path, body) {
  const init = body === undefined
    ? { headers: { 'X-Token': TOKEN } }
    : { method: 'POST', headers: { 'X-Token': TOKEN, 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
  return fetch(path, init).then((r) => r.json());
}
function openUrl(url) {
  api('/api/open', { path: url, mode: 'url' }).catch(() => {});
}
// URLs that cannot carry headers (streams, media sources) carry the token.
function tokenUrl(path, extra = '') {
  return path + '?t=' + encodeURIComponent(TOKEN) + extra;
}

// Tells a screen reader, politely, what changed. Each message is a new
// node, which the reader queues after the last one, so that quick changes
// are all heard and the same words said twice are heard twice.
function announce(text) {
  const line = document.createElement('div');
  line.textContent = text;
  $('say').replaceChildren(line);
}

let toastTimer = 0;
function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.classList.add('show');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.remove('show'), 1800);
  announce(text);
}

// ---- dialogs ----
// The control that had the focus before the first dialog opened gets it
// back when the last one closes.
let ovReturn = null;
const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), a[href], [tabindex="0"]';

function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => el.offsetParent !== null);
}
function openOv(id) {
  if (!anyOvOpen()) ovReturn = document.activeElement;
  const ov = $(id);
  ov.classList.add('open');
  const first = ov.querySelector('[data-focus]') || focusables(ov)[0];
  if (first) first.focus();
}
function afterOvClosed() {
  if (anyOvOpen() || !ovReturn) return;
  if (ovReturn.isConnected) ovReturn.focus();
  ovReturn = null;
}
function closeOv(id) {
  $(id).classList.remove('open');
  afterOvClosed();
}
function closeAllOv() {
  document.querySelectorAll('.ov.open').forEach((o) => o.classList.remove('open'));
  afterOvClosed();
}
function anyOvOpen() { return document.querySelector('.ov.open') !== null; }
// Tab and Shift+Tab go round the controls of the open dialog that holds
// the focus (or of the last one opened) and never leave it.
function trapTab(e) {
  const open = [...document.querySelectorAll('.ov.open')];
  if (e.key !== 'Tab' || open.length === 0) return;
  const ov = open.find((o) => o.contains(document.activeElement)) || open[open.length - 1];
  const list = focusables(ov);
  if (list.length === 0) return;
  const at = list.indexOf(document.activeElement);
  const next = at < 0 ? 0 : (at + (e.shiftKey ? -1 : 1) + list.length) % list.length;
  e.preventDefault();
  list[next].focus();
}

function installDialogs() {
  for (const button of document.querySelectorAll('[data-close]')) {
    button.addEventListener('click', () => closeOv(button.closest('.ov').id));
  }
  $('btnAbout').addEventListener('click', () => openOv('ovAbout'));
}

function setTitle(text) {
  document.title = text ? text + ' — Seekwell' : BASE_TITLE;
}

// Every server or user text goes through here before it becomes markup;
// the single quote too, so no attribute can be broken out of by a name.
function esc(s) {
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}
function fmtN(n) {
  const v = Math.trunc(Number(n) || 0);
  let digits = String(Math.abs(v));
  if (digits.length > 3) {
    digits = digits.slice(0, -3).replace(/\B(?=(\d{2})+$)/g, ',') + ',' + digits.slice(-3);
  }
  return (v < 0 ? '-' : '') + digits;
}
function fmtSize(bytes, isFolder) {
  if (isFolder) return '';
  if (bytes < 1024) return bytes + ' B';
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = bytes / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  return (v < 10 ? v.toFixed(1) : Math.round(v)) + ' ' + units[u];
}
const MONTHS = Array.from({ length: 12 }, (_, i) =>
  new Intl.DateTimeFormat('en-IN', { month: 'short' }).format(new Date(2001, i, 15)));
const two = (n) => String(n).padStart(2, '0');
function fmtDate(ms) {
  const d = new Date(ms);
  return two(d.getDate()) + ' ' + MONTHS[d.getMonth()] + ' ' + d.getFullYear() + ', ' +
    two(d.getHours()) + ':' + two(d.getMinutes());
}
// A date as short as tells it apart from `now`: the time for today, the
// day and month for this year, else the day, month and year.
function fmtShortDate(ms, now) {
  const d = new Date(ms);
  const day = d.getDate() + ' ' + MONTHS[d.getMonth()];
  if (d.getFullYear() !== now.getFullYear()) return day + ' ' + d.getFullYear();
  if (d.getMonth() !== now.getMonth() || d.getDate() !== now.getDate()) return day;
  return two(d.getHours()) + ':' + two(d.getMinutes());
}
function extOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}
function sep() {
  const first = (state.info.drives || [])[0];
  return first && first.includes('\\') ? '\\' : '/';
}
function fullPath(hit) {
  return hit.d.endsWith(sep()) ? hit.d + hit.n : hit.d + sep() + hit.n;
}
// How a request names a hit's file: by its path, or, when the hit came with
// the bytes of a name or folder that is not UTF-8 (whose text shows U+FFFD
// and so names no file), by those bytes, as the API's "path64". The query
// form also tells two such hits apart where their texts are the same.
function pathQuery(hit) {
  return hit.r ? 'path64=' + encodeURIComponent(hit.r) : 'path=' + encodeURIComponent(fullPath(hit));
}
function pathMember(hit) {
  return hit.r ? { path64: hit.r } : { path: fullPath(hit) };
}
function isTextField(el) {
  if (!el) return false;
  if (el.tagName === 'TEXTAREA' || el.isContentEditable) return true;
  return el.tagName === 'INPUT' && !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file']
    .includes(el.type);
}

function installSiteLinks() {
  document.addEventListener('click', (e) => {
    const link = e.target.closest('[data-url]');
    if (!link) return;
    e.preventDefault();
    openUrl(link.dataset.url);
  });
  // Links carry an address only so that the keyboard reaches them; a middle
  // click would otherwise open it in a new window of the app's browser.
  document.addEventListener('auxclick', (e) => {
    if (e.target.closest('a[href]')) e.preventDefault();
  });
  for (const el of document.querySelectorAll('.siteHost')) el.textContent = SITE_HOST;
  for (const el of document.querySelectorAll('.siteDomain, .siteDomainText')) el.textContent = SITE_DOMAIN;
}

// The program ends a few seconds after the last page stops listening, so
// the stream is reopened after any break.
function openAliveStream() {
  const stream = new EventSource(tokenUrl('/api/alive'));
  stream.onerror = () => {
    stream.close();
    setTimeout(openAliveStream, 1500);
  };
}
