'use strict';
// ======================================================================
// Start-up
// ======================================================================
function init() {
  api('/api/info').then((info) => {
    INFO = info;
    $('aboutVer').textContent = $('mbVer').textContent = 'Version ' + info.version;
    const stored = prefs().keepLoc ? load('roots') : null;
    roots = Array.isArray(stored) && stored.length > 0 ? stored : [info.home];
    renderLocs();
    renderTypeChips();
    renderQuickPlaces();
  }).catch(() => {});
}

TOKEN = takeToken();
installSiteLinks();
openAliveStream();
buildMenus();
installKeys();
installDialogs();
installSearchPanel();
installPicker();
installQuickIndex();
installTable();
installPreview();
installNews();
darkQuery.addEventListener('change', applyPrefs);
$('optSub').checked = prefs().sub;
$('optHidden').checked = prefs().hidden;
setTimeout(() => newsCheck(false), 3000);
setInterval(() => newsCheck(false), 21600000);
renderRecent();
setTitle('');
setPv(pvOn);
applyPrefs();
init();
