'use strict';
// ======================================================================
// Preferences and the Settings dialog
// ======================================================================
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
}

function installSettings() {
  const sets = {
    sSub: 'sub', sHidden: 'hidden', sTyping: 'typing', sRecent: 'recent', sKeepLoc: 'keepLoc', sDocs: 'docs', sNews: 'news',
    sAccents: 'ignoreAccents',
  };
  for (const [id, key] of Object.entries(sets)) {
    $(id).addEventListener('change', () => {
      const on = $(id).checked;
      setPref(key, on);
      if (key === 'keepLoc' && on) save('roots', state.roots);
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
  $('sTyping').checked = p.typing;
  $('sRecent').checked = p.recent;
  $('sKeepLoc').checked = p.keepLoc;
  $('sDocs').checked = p.docs;
  $('sAccents').checked = Boolean(p.ignoreAccents);
  $('sNews').checked = p.news;
  $('sPv').checked = state.pvOn;
  for (const [id, value] of [['sTheme', p.theme], ['sSize', p.size]]) {
    for (const b of $(id).children) b.setAttribute('aria-pressed', b.classList.toggle('on', b.dataset.v === value));
  }
}
