'use strict';
// ======================================================================
// Quick index (in Settings)
// ======================================================================
// The program keeps the indexed places across runs; the page shows them,
// changes them, and follows the index's progress while Settings is open.
// The places last chosen are remembered here, so that turning the index
// off and on again brings them back.
const INDEX_STATES = new Map([
  ['building', 'Building the index'],
  ['catching-up', 'Catching up with changes'],
  ['ready', 'Ready'],
]);
const INDEX_POLL_MS = 1000;
let indexPlaces = [];
let indexTimer = 0;

function indexStateText(info) {
  if (info.state === 'off') return 'Off · every search looks through the folders themselves';
  const state = INDEX_STATES.get(info.state) || 'Starting';
  return state + ' · ' + fmtN(Number(info.entries) || 0) + ' items';
}
function showIndexPlaces(list) {
  indexPlaces = list;
  $('sIndexPlaces').innerHTML = folderRows(list, 'No folder is indexed.');
}
function showIndex(info) {
  showIndexPlaces(Array.isArray(info.roots) ? info.roots.map(String) : []);
  $('sIndex').checked = info.state !== 'off';
  $('sIndexState').textContent = indexStateText(info);
}
function refreshIndex() {
  return api('/api/index')
    .then((info) => { if (!info.error) showIndex(info); })
    .catch(() => { $('sIndexState').textContent = 'The state of the index cannot be read'; });
}
// Polls while Settings is open: building a large index takes a while.
function followIndex() {
  clearTimeout(indexTimer);
  refreshIndex().then(() => {
    if ($('ovSettings').classList.contains('open')) indexTimer = setTimeout(followIndex, INDEX_POLL_MS);
  });
}
function setIndexPlaces(list) {
  return api('/api/index', { roots: list })
    .then((reply) => {
      if (reply.error) {
        toast(reply.error);
        return;
      }
      if (list.length > 0) save('indexRoots', list);
      followIndex();
    })
    .catch(() => toast('The index could not be changed'));
}
function lastIndexPlaces() {
  const stored = load('indexRoots');
  return Array.isArray(stored) && stored.length > 0 ? stored : [state.info.home];
}
function addIndexPlace(path) {
  if (path && !indexPlaces.includes(path)) setIndexPlaces([...indexPlaces, path]);
  $('sIndexAdd').focus();
}
function installQuickIndex() {
  $('sIndex').addEventListener('change', () => setIndexPlaces($('sIndex').checked ? lastIndexPlaces() : []));
  $('sIndexPlaces').addEventListener('click', (e) =>
    removeFolderRow(e, indexPlaces, $('sIndexPlaces'), (list) => {
      showIndexPlaces(list);
      setIndexPlaces(list);
    }, $('sIndexAdd')));
  $('sIndexAdd').addEventListener('click', () => openPicker(addIndexPlace));
  $('sIndexAll').addEventListener('click', () => setIndexPlaces((state.info.drives || []).slice()));
}
