'use strict';
// ======================================================================
// Commands: the menu bar, the keyboard shortcuts and their help
// ======================================================================
// Loaded after every section whose actions the commands run.
const COMMANDS = [
  { id: 'new', menu: 'File', label: 'New search', run: () => newSearch() },
  { id: 'search', menu: 'File', label: 'Search', run: () => search() },
  { id: 'stop', menu: 'File', label: 'Stop search', run: () => stopSearch(), when: () => state.stream !== null },
  { id: 'export', menu: 'File', label: 'Export results…', sep: true, run: () => exportResults(),
    when: () => state.results.length > 0 },
  { id: 'exportsel', menu: 'File', label: 'Export selected…', run: () => actSel('export'), when: selected },
  { id: 'settings', menu: 'File', label: 'Settings…', run: openSettings },
  { id: 'exit', menu: 'File', label: 'Exit', sep: true, run: () => window.close() },
  { id: 'find', menu: 'Edit', label: 'Find…', run: () => { $('qName').focus(); $('qName').select(); } },
  { id: 'open', menu: 'Edit', label: 'Open selected file', sep: true, run: () => actSel('open'), when: selected },
  { id: 'folder', menu: 'Edit', label: 'Show in folder', run: () => actSel('folder'), when: selected },
  { id: 'copy', menu: 'Edit', label: 'Copy full path', run: () => actSel('copy'), when: selected },
  { id: 'copyname', menu: 'Edit', label: 'Copy name', run: () => actSel('copyname'), when: selected },
  { id: 'trash', menu: 'Edit', label: 'Move to Recycle Bin…', run: () => askTrash(chosenIds()),
    when: () => chosenCount() > 0 },
  { id: 'extra', menu: 'Edit', label: 'Select extra copies', run: () => selectExtraCopies(),
    when: () => state.isDup && state.view.length > 0 },
  { id: 'selectall', menu: 'Edit', label: 'Select all results', run: selectAllOrText, when: () => state.view.length > 0 },
  { id: 'filter', menu: 'Edit', label: 'Filter these results', sep: true, run: () => $('filterIn').focus() },
  { id: 'reset', menu: 'Edit', label: 'Reset all filters', run: () => resetForm() },
  { id: 'preview', menu: 'View', label: 'Preview panel', run: () => setPv(!state.pvOn), mark: () => state.pvOn },
  { id: 'dark', menu: 'View', label: 'Dark mode', run: () => setPref('theme', isDark() ? 'light' : 'dark'),
    mark: isDark },
  { id: 'text-s', menu: 'View', label: 'Text size: Small', sep: true, run: () => setPref('size', 's'),
    mark: () => prefs().size === 's' },
  { id: 'text-m', menu: 'View', label: 'Text size: Normal', run: () => setPref('size', 'm'), mark: () => prefs().size === 'm' },
  { id: 'text-l', menu: 'View', label: 'Text size: Large', run: () => setPref('size', 'l'), mark: () => prefs().size === 'l' },
  { id: 'howto', menu: 'Help', label: 'How to use Seekwell', run: () => openOv('ovHelp') },
  { id: 'keys', menu: 'Help', label: 'Keyboard shortcuts', run: () => openOv('ovKeys') },
  { id: 'querysyntax', menu: 'Help', label: 'Query syntax', run: () => openOv('ovQuery') },
  { id: 'web', menu: 'Help', label: 'Visit ' + SITE_DOMAIN, sep: true, run: () => openUrl(SITE) },
  { id: 'updates', menu: 'Help', label: 'Check for updates', run: () => newsCheck(true).then(showNewsPanel) },
  { id: 'about', menu: 'Help', label: 'About Seekwell', sep: true, run: () => openOv('ovAbout') },
];
const commandById = new Map(COMMANDS.map((c) => [c.id, c]));

function command(id) {
  commandById.get(id).run();
  refreshMenuMarks();
}

// Every keyboard shortcut, in the order the help lists them; a menu entry
// shows the keys of the shortcut that names its command. A shortcut
// without `where` runs its command from anywhere, a text field included,
// with more modifiers held than it names (Ctrl+Shift+F finds too); the
// others are keys of the place named, handled there, or of the system.
const SHORTCUTS = [
  { keys: 'Ctrl+F', help: 'Go to the search box', commands: ['find'] },
  { keys: 'Enter', help: 'Search / open selected file', commands: ['search', 'open'],
    where: 'the search fields (installSearchPanel) and the results (tableKey)' },
  { keys: 'Esc', help: 'Stop search, close windows', commands: ['stop'], where: 'the page (installKeys)' },
  { keys: '↑ ↓', help: 'Move through results', where: 'the results (tableKey)' },
  { keys: 'Home End', help: 'First / last result', where: 'the results (tableKey)' },
  { keys: 'PgUp PgDn', help: 'Move a page of results', where: 'the results (tableKey)' },
  { keys: 'Shift+↑ ↓', help: 'Choose a range of results (Shift+click too; Ctrl+click adds or takes one)',
    where: 'the results (tableKey, clickRow)' },
  { keys: 'Ctrl+A', help: 'Choose every result shown', commands: ['selectall'] },
  { keys: '↓ / Esc', help: 'From the name box to the results and back', where: 'the name box (nameBoxKey) and the page (installKeys)' },
  { keys: 'Alt+← →', help: 'Narrow / widen a column', where: 'the column headers (installColumnResizing)' },
  { keys: 'Ctrl+O', help: 'Show selected file in its folder', commands: ['folder'] },
  { keys: 'Ctrl+Shift+C', help: 'Copy full path', commands: ['copy'] },
  { keys: 'Del', help: 'Move selected to the Recycle Bin', commands: ['trash'], where: 'the results (installTrash)' },
  { keys: 'Ctrl+L', help: 'Filter these results', commands: ['filter'] },
  { keys: 'Ctrl+N', help: 'New search', commands: ['new'] },
  { keys: 'Ctrl+E', help: 'Export results', commands: ['export'] },
  { keys: 'F3', help: 'Show / hide preview', commands: ['preview'] },
  { keys: 'Ctrl+D', help: 'Dark mode', commands: ['dark'] },
  { keys: 'Ctrl+,', help: 'Settings', commands: ['settings'] },
  { keys: 'F1', help: 'Help', commands: ['howto'] },
  { keys: 'Alt+F4', help: 'Exit', commands: ['exit'], where: 'the system, which closes the window' },
];
// The shortcuts that run from anywhere, by their lower-cased keys.
const SHORTCUT_COMMANDS = new Map(SHORTCUTS.filter((s) => !s.where).map((s) => [s.keys.toLowerCase(), s.commands[0]]));

function keysOf(id) {
  return SHORTCUTS.find((s) => s.commands?.includes(id))?.keys || '';
}
function renderKeyHelp() {
  $('keysGrid').innerHTML = SHORTCUTS.map((s) => `<div><kbd>${esc(s.keys)}</kbd>${esc(s.help)}</div>`).join('');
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
        `<span class="key">${esc(keysOf(c.id))}</span></div>`;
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
  refreshMenuMarks();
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
  const to = listStep(e.key, at, items.length, { wrap: true });
  e.preventDefault();
  if (to !== null) {
    items[to]?.focus();
  } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
    openAt(side);
  } else if (e.key === 'Enter' || e.key === ' ') {
    e.stopPropagation();
    items[at]?.click();
  } else if (e.key === 'Tab') {
    closeMenus();
  }
}
// The marks are worked out as a menu opens and after a command has run,
// which is when they can be seen or have changed from the menus.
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

// The command of the shortcut for `key` with the modifiers of `e`: the one
// that names them all, else one that names fewer.
function shortcutCommand(e, key) {
  const ctrls = e.ctrlKey || e.metaKey ? ['ctrl+', ''] : [''];
  const shifts = e.shiftKey ? ['shift+', ''] : [''];
  for (const ctrl of ctrls) {
    for (const shift of shifts) {
      const id = SHORTCUT_COMMANDS.get(ctrl + shift + key.toLowerCase());
      if (id) return id;
    }
  }
  return null;
}
// What a key does before anything else sees it: 'block' for the browser's
// own keys, which would leave or change the page, a command's id for a
// shortcut, or null for a key left to the page.
function keyAction(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  // With Shift held the comma key reports '<' on most layouts.
  const key = e.code === 'Comma' ? ',' : e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (['F5', 'F7', 'F12', 'BrowserBack', 'BrowserForward'].includes(key)) return 'block';
  if (ctrl && BLOCKED_CTRL.has(key)) return 'block';
  if (ctrl && e.shiftKey && BLOCKED_CTRL_SHIFT.has(key.toLowerCase())) return 'block';
  if (e.altKey && ['ArrowLeft', 'ArrowRight', 'Home'].includes(key) && !isColumnSizeKey(e)) return 'block';
  const id = shortcutCommand(e, key);
  if (id) return id;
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
      // From the results, with nothing open over them, back to the name box.
      const toNameBox = document.activeElement === $('tbody') && !anyOvOpen() && $('menu').hidden && $('colMenu').hidden;
      if (toNameBox) $('qName').focus();
      if (state.stream) stopSearch();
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
  // Only result rows are dragged out, carrying their files.
  document.addEventListener('dragstart', (e) => {
    if (!e.target.closest?.('#spacer .tr')) e.preventDefault();
  });
}
