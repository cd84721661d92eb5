'use strict';
// ======================================================================
// Shell: state, storage, preferences, API client, dialogs, menus, keys
// ======================================================================
const SITE = '@VENDOR_SITE@';
const SITE_HOST = new URL(SITE).host;
const SITE_DOMAIN = SITE_HOST.replace(/^www\./, '');
const BASE_TITLE = 'Seekwell — Tarnwick';
const $ = (id) => document.getElementById(id);

let TOKEN = '';
let INFO = {};
let roots = [];
let results = [];
let view = [];
let sortK = null;
let sortDir = 1;
let selIdx = -1;
// The hit the user chose; selIdx is where it stands in `view` right now.
let selHit = null;
let es = null;
// The criteria of the search whose hits `results` holds, or null: what its
// hits matched is marked from these, not from the form, which may have
// changed since.
let searchCrit = null;
let isDup = false;
let pvOn = true;
let NEWS = null;

const PREF_DEF = {
  sub: true, hidden: false, recent: true, keepLoc: true, theme: 'light', size: 'm', news: true, docs: true,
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
function setPref(key, value) {
  const p = prefs();
  p[key] = value;
  storeSet('sk_prefs', JSON.stringify(p));
  applyPrefs();
}

const darkQuery = matchMedia('(prefers-color-scheme: dark)');
function isDark() {
  const theme = prefs().theme;
  return theme === 'dark' || (theme === 'system' && darkQuery.matches);
}
function applyPrefs() {
  const root = document.documentElement;
  root.dataset.theme = isDark() ? 'dark' : 'light';
  root.dataset.size = prefs().size;
  refreshMenuMarks();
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
function extOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}
function sep() {
  const first = (INFO.drives || [])[0];
  return first && first.includes('\\') ? '\\' : '/';
}
function fullPath(hit) {
  return hit.d.endsWith(sep()) ? hit.d + hit.n : hit.d + sep() + hit.n;
}
function isTextField(el) {
  if (!el) return false;
  if (el.tagName === 'TEXTAREA' || el.isContentEditable) return true;
  return el.tagName === 'INPUT' && !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file']
    .includes(el.type);
}

// ---- commands and the menu bar ----
// Later sections define the commands' actions: each runs through an arrow,
// which looks the action up only when the command runs.
const COMMANDS = [
  { id: 'new', menu: 'File', label: 'New search', key: 'Ctrl+N', run: () => newSearch() },
  { id: 'search', menu: 'File', label: 'Search', key: 'Enter', run: () => search() },
  { id: 'stop', menu: 'File', label: 'Stop search', key: 'Esc', run: () => stopSearch(), when: () => es !== null },
  { id: 'export', menu: 'File', label: 'Export results…', key: 'Ctrl+E', sep: true, run: () => exportResults(),
    when: () => results.length > 0 },
  { id: 'settings', menu: 'File', label: 'Settings…', key: 'Ctrl+,', run: openSettings },
  { id: 'exit', menu: 'File', label: 'Exit', key: 'Alt+F4', sep: true, run: () => window.close() },
  { id: 'find', menu: 'Edit', label: 'Find…', key: 'Ctrl+F', run: () => { $('qName').focus(); $('qName').select(); } },
  { id: 'open', menu: 'Edit', label: 'Open selected file', key: 'Enter', sep: true, run: () => actSel('open'), when: selected },
  { id: 'folder', menu: 'Edit', label: 'Show in folder', key: 'Ctrl+O', run: () => actSel('folder'), when: selected },
  { id: 'copy', menu: 'Edit', label: 'Copy full path', key: 'Ctrl+Shift+C', run: () => actSel('copy'), when: selected },
  { id: 'copyname', menu: 'Edit', label: 'Copy name', run: () => actSel('copyname'), when: selected },
  { id: 'filter', menu: 'Edit', label: 'Filter these results', key: 'Ctrl+L', sep: true, run: () => $('filterIn').focus() },
  { id: 'reset', menu: 'Edit', label: 'Reset all filters', run: () => resetFilters() },
  { id: 'preview', menu: 'View', label: 'Preview panel', key: 'F3', run: () => setPv(!pvOn), mark: () => pvOn },
  { id: 'dark', menu: 'View', label: 'Dark mode', key: 'Ctrl+D', run: () => setPref('theme', isDark() ? 'light' : 'dark'),
    mark: isDark },
  { id: 'text-s', menu: 'View', label: 'Text size: Small', sep: true, run: () => setPref('size', 's'),
    mark: () => prefs().size === 's' },
  { id: 'text-m', menu: 'View', label: 'Text size: Normal', run: () => setPref('size', 'm'), mark: () => prefs().size === 'm' },
  { id: 'text-l', menu: 'View', label: 'Text size: Large', run: () => setPref('size', 'l'), mark: () => prefs().size === 'l' },
  { id: 'howto', menu: 'Help', label: 'How to use Seekwell', key: 'F1', run: () => openOv('ovHelp') },
  { id: 'keys', menu: 'Help', label: 'Keyboard shortcuts', run: () => openOv('ovKeys') },
  { id: 'web', menu: 'Help', label: 'Visit ' + SITE_DOMAIN, sep: true, run: () => openUrl(SITE) },
  { id: 'updates', menu: 'Help', label: 'Check for updates', run: () => newsCheck(true).then(showNewsPanel) },
  { id: 'about', menu: 'Help', label: 'About Seekwell', sep: true, run: () => openOv('ovAbout') },
];
const commandById = new Map(COMMANDS.map((c) => [c.id, c]));

function command(id) {
  commandById.get(id).run();
}
function selected() {
  return selIdx >= 0 && selIdx < view.length;
}

function buildMenus() {
  const bar = $('menubar');
  for (const menu of ['File', 'Edit', 'View', 'Help']) {
    const title = document.createElement('div');
    title.className = 'mTitle';
    title.dataset.menu = menu;
    let html = '';
    for (const c of COMMANDS.filter((c) => c.menu === menu)) {
      if (c.sep) html += '<div class="mSep"></div>';
      html += `<div class="mItem" role="menuitem" tabindex="-1" data-cmd="${c.id}"><span class="lbl"></span>` +
        `<span class="key">${esc(c.key || '')}</span></div>`;
    }
    title.innerHTML = `<span class="mLabel" role="button" tabindex="0" aria-haspopup="menu" aria-expanded="false">` +
      `${menu}</span><div class="drop" role="menu" aria-label="${menu}" hidden>${html}</div>`;
    bar.insertBefore(title, bar.querySelector('.grow'));
  }
  refreshMenuMarks();
  bar.addEventListener('mousedown', (e) => {
    const title = e.target.closest('.mTitle');
    if (!title || e.target.closest('.drop')) return;
    e.preventDefault();
    if (title.classList.contains('open')) closeMenus();
    else openMenu(title);
  });
  bar.addEventListener('mouseover', (e) => {
    const title = e.target.closest('.mTitle');
    if (title && !title.classList.contains('open') && bar.querySelector('.mTitle.open')) openMenu(title);
  });
  bar.addEventListener('click', (e) => {
    const item = e.target.closest('.mItem');
    if (!item || item.classList.contains('off')) return;
    closeMenus();
    command(item.dataset.cmd);
  });
  bar.addEventListener('keydown', menuKey);
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('#menubar')) closeMenus();
  });
}
function openMenu(title) {
  closeMenus();
  for (const item of title.querySelectorAll('.mItem')) {
    const c = commandById.get(item.dataset.cmd);
    const off = c.when !== undefined && !c.when();
    item.classList.toggle('off', off);
    item.setAttribute('aria-disabled', off);
  }
  title.classList.add('open');
  title.querySelector('.mLabel').setAttribute('aria-expanded', 'true');
  title.querySelector('.drop').hidden = false;
}
// A menu closed while one of its entries had the focus gives it back to
// the menu's title.
function closeMenus() {
  for (const title of document.querySelectorAll('.mTitle.open')) {
    const hadFocus = title.querySelector('.drop').contains(document.activeElement);
    title.classList.remove('open');
    title.querySelector('.mLabel').setAttribute('aria-expanded', 'false');
    title.querySelector('.drop').hidden = true;
    if (hadFocus) title.querySelector('.mLabel').focus();
  }
}
// Keys of the menu bar: a title opens its menu with Enter, Space or Down;
// inside a menu the arrows move between entries and, sideways, to the
// neighbouring menu; Enter runs the entry; Tab leaves.
function menuKey(e) {
  const title = e.target.closest('.mTitle');
  if (!title) return;
  const titles = [...document.querySelectorAll('.mTitle')];
  const openAt = (t) => {
    openMenu(t);
    t.querySelector('.mItem:not(.off)')?.focus();
  };
  if (e.target.classList.contains('mLabel')) {
    if (!['Enter', ' ', 'ArrowDown'].includes(e.key)) return;
    e.preventDefault();
    openAt(title);
    return;
  }
  const items = [...title.querySelectorAll('.mItem:not(.off)')];
  const at = items.indexOf(e.target.closest('.mItem'));
  const side = titles[(titles.indexOf(title) + (e.key === 'ArrowRight' ? 1 : -1) + titles.length) % titles.length];
  e.preventDefault();
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    items[(at + (e.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length]?.focus();
  } else if (e.key === 'Home' || e.key === 'End') {
    items[e.key === 'Home' ? 0 : items.length - 1]?.focus();
  } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
    openAt(side);
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.stopPropagation();
    items[at]?.click();
  } else if (e.key === 'Tab') {
    closeMenus();
  }
}
function refreshMenuMarks() {
  for (const item of document.querySelectorAll('.mItem')) {
    const c = commandById.get(item.dataset.cmd);
    item.querySelector('.lbl').textContent = c.mark ? (c.mark() ? '✓ ' : '   ') + c.label : c.label;
    if (c.mark) {
      item.setAttribute('role', 'menuitemcheckbox');
      item.setAttribute('aria-checked', c.mark());
    }
  }
}

// ---- keyboard routing ----
const BLOCKED_CTRL = new Set(['r', 'p', 's', 'u', 'j', 'h', 't', 'g', 'w', '+', '=', '-', '0', 'k', 'b']);
const BLOCKED_CTRL_SHIFT = new Set(['i', 'j', 'r', 'delete', 'n']);
const SHORTCUT_CTRL = { n: 'new', f: 'find', l: 'filter', e: 'export', d: 'dark', ',': 'settings', o: 'folder' };

function keyAction(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  // With Shift held the comma key reports '<' on most layouts.
  const key = e.code === 'Comma' ? ',' : e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (['F5', 'F7', 'F12', 'BrowserBack', 'BrowserForward'].includes(key)) return 'block';
  if (ctrl && BLOCKED_CTRL.has(key)) return 'block';
  if (ctrl && e.shiftKey && BLOCKED_CTRL_SHIFT.has(key.toLowerCase())) return 'block';
  if (e.altKey && ['ArrowLeft', 'ArrowRight', 'Home'].includes(key)) return 'block';
  if (key === 'F1') return 'howto';
  if (key === 'F3') return 'preview';
  if (ctrl && e.shiftKey && key === 'c') return 'copy';
  if (ctrl && SHORTCUT_CTRL[key]) return SHORTCUT_CTRL[key];
  if (key === 'Backspace' && !isTextField(document.activeElement)) return 'block';
  return null;
}
function installKeys() {
  window.addEventListener('keydown', (e) => {
    const action = keyAction(e);
    if (!action) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (action !== 'block') command(action);
  }, true);
  document.addEventListener('keydown', (e) => {
    trapTab(e);
    if (e.key === 'Escape') {
      if (es) stopSearch();
      closeAllOv();
      hideCtxMenu();
      closeMenus();
    } else {
      tableKey(e);
    }
  });
  window.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); }, { passive: false });
  document.addEventListener('contextmenu', (e) => {
    const t = e.target;
    const allowed = (isTextField(t) || t.closest('pre')) && !t.closest('#tbody');
    if (!allowed) e.preventDefault();
  });
  document.addEventListener('dragstart', (e) => e.preventDefault());
}

// ---- dialogs of the shell ----
const KEY_HELP = [
  ['Ctrl+F', 'Go to the search box'], ['Enter', 'Search / open selected file'],
  ['Esc', 'Stop search, close windows'], ['↑ ↓', 'Move through results'],
  ['Home End', 'First / last result'], ['PgUp PgDn', 'Move a page of results'],
  ['Ctrl+O', 'Show selected file in its folder'], ['Ctrl+Shift+C', 'Copy full path'],
  ['Ctrl+L', 'Filter these results'], ['Ctrl+N', 'New search'],
  ['Ctrl+E', 'Export results'], ['F3', 'Show / hide preview'],
  ['Ctrl+D', 'Dark mode'], ['Ctrl+,', 'Settings'],
  ['F1', 'Help'], ['Alt+F4', 'Exit'],
];

function installDialogs() {
  $('keysGrid').innerHTML = KEY_HELP.map(([k, t]) => `<div><kbd>${esc(k)}</kbd>${esc(t)}</div>`).join('');
  for (const button of document.querySelectorAll('[data-close]')) {
    button.addEventListener('click', () => closeOv(button.closest('.ov').id));
  }
  $('btnAbout').addEventListener('click', () => openOv('ovAbout'));
  const sets = { sSub: 'sub', sHidden: 'hidden', sRecent: 'recent', sKeepLoc: 'keepLoc', sDocs: 'docs', sNews: 'news' };
  for (const [id, key] of Object.entries(sets)) {
    $(id).addEventListener('change', () => {
      const on = $(id).checked;
      setPref(key, on);
      if (key === 'keepLoc' && on) save('roots', roots);
      if (key === 'keepLoc' && !on) forgetRoots();
      if (key === 'sub') $('optSub').checked = on;
      if (key === 'hidden') $('optHidden').checked = on;
      if (key === 'news' && on) newsCheck(false);
    });
  }
  $('sPv').addEventListener('change', () => setPv($('sPv').checked));
  for (const [id, key] of [['sTheme', 'theme'], ['sSize', 'size']]) {
    $(id).addEventListener('click', (e) => {
      const button = e.target.closest('button');
      if (!button) return;
      setPref(key, button.dataset.v);
      fillSettings();
    });
  }
  $('sClearRecent').addEventListener('click', () => {
    storeDel('sk_recent');
    renderRecent();
    toast('Recent searches cleared');
  });
  $('sRestore').addEventListener('click', () => {
    storeDel('sk_prefs');
    forgetRoots();
    applyPrefs();
    setPv(true);
    fillSettings();
    toast('Settings restored');
  });
}
function openSettings() {
  fillSettings();
  openOv('ovSettings');
  followIndex();
}
function fillSettings() {
  const p = prefs();
  $('sSub').checked = p.sub;
  $('sHidden').checked = p.hidden;
  $('sRecent').checked = p.recent;
  $('sKeepLoc').checked = p.keepLoc;
  $('sDocs').checked = p.docs;
  $('sNews').checked = p.news;
  $('sPv').checked = pvOn;
  for (const [id, value] of [['sTheme', p.theme], ['sSize', p.size]]) {
    for (const b of $(id).children) b.setAttribute('aria-pressed', b.classList.toggle('on', b.dataset.v === value));
  }
}

// Links to the vendor's site open in the user's browser, never in the app window.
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
