'use strict';
// ======================================================================
// Start-up
// ======================================================================
function init() {
  api('/api/info').then((info) => {
    state.info = info;
    $('aboutVer').textContent = $('mbVer').textContent = 'Version ' + info.version;
    const stored = prefs().keepLoc ? load('roots') : null;
    setRoots(Array.isArray(stored) && stored.length > 0 ? stored : [info.home]);
    renderTypeChips();
    renderQuickPlaces();
  }).catch(() => {});
}

installSiteLinks();
openAliveStream();
installKeys();
installDialogs();
installSettings();
installSearchPanel();
installQuery();
installPicker();
installQuickIndex();
installColumns();
installTable();
installTrash();
installDuplicates();
installPreview();
installNews();
// After the sections, so that the menus' marks start from their state.
buildMenus();
renderKeyHelp();
darkQuery.addEventListener('change', applyPrefs);
$('optSub').checked = prefs().sub;
$('optHidden').checked = prefs().hidden;
setTimeout(() => newsCheck(false), 3000);
setInterval(() => newsCheck(false), 21600000);
renderRecent();
setTitle('');
setPv(state.pvOn);
applyPrefs();
init();
