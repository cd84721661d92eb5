'use strict';
// ======================================================================
// Quick index (in Settings)
// ======================================================================
// The program keeps the indexed places across runs; the page shows them,
// changes them, and follows the index's progress while Settings is open.
// Its content part, the index of the text inside the files, is a choice
// of its own, which the program keeps with the places.
// The places are the user's own folders and perhaps the whole computer,
// which the program expands to the computer's drives at each start; the
// places last chosen are remembered here, so that turning the index off
// and on again brings them back.
const INDEX_STATES = new Map([
  ['building', 'Building the index'],
  ['catching-up', 'Catching up with changes'],
  ['ready', 'Ready'],
]);
const INDEX_POLL_MS = 1000;
let indexPlaces = [];  // the user's own folders
let indexWhole = false;
let indexComputer = [];  // what the whole computer stands for now
let indexTimer = 0;

// What the content part adds to the state: nothing while it is off.
function contentStateText(content) {
  if (!content || content.state === 'off') return '';
  const files = fmtN(Number(content.files) || 0) + ' files';
  if (content.state === 'ready') return ' · text of ' + files;
  return ' · indexing text: ' + files + ' so far';
}
function indexStateText(info) {
  if (info.state === 'off') return 'Off · every search looks through the folders themselves';
  const state = INDEX_STATES.get(info.state) || 'Starting';
  const unreadable = Number(info.unreadable) || 0;
  return state + ' · ' + fmtN(Number(info.entries) || 0) + ' items' +
    (unreadable > 0 ? ' · ' + fmtN(unreadable) + (unreadable === 1 ? ' folder' : ' folders') + ' could not be read'
      : '') + contentStateText(info.content);
}
function wholeComputerRow() {
  const what = indexComputer.join(', ');
  return `<div class="loc"><span>🖥</span><span class="p" title="${esc(what)}">Whole computer` +
    (what ? ` (${esc(what)})` : '') + '</span>' +
    '<button title="Remove" aria-label="Remove Whole computer" data-whole>×</button></div>';
}
function showIndexPlaces(list, whole) {
  indexPlaces = list;
  indexWhole = whole;
  $('sIndexPlaces').innerHTML = whole
    ? wholeComputerRow() + (list.length > 0 ? folderRows(list, '') : '')
    : folderRows(list, 'No folder is indexed.');
  $('sIndexAll').classList.toggle('on', whole);
  $('sIndexAll').setAttribute('aria-pressed', String(whole));
}
function showIndex(info) {
  const roots = Array.isArray(info.roots) ? info.roots.map(String) : [];
  indexComputer = Array.isArray(info.computer) ? info.computer.map(String) : [];
  const whole = info.wholeComputer === true;
  showIndexPlaces(whole ? roots.filter((r) => !indexComputer.includes(r)) : roots, whole);
  $('sIndex').checked = info.state !== 'off';
  $('sIndexContent').checked = Boolean(info.content) && info.content.state !== 'off';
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
function setIndexPlaces(list, whole = indexWhole) {
  return api('/api/index', whole ? { wholeComputer: true, roots: list } : { roots: list })
    .then((reply) => {
      if (reply.error) {
        toast(reply.error);
        return;
      }
      if (whole || list.length > 0) {
        save('indexRoots', list);
        save('indexWhole', whole);
      }
      followIndex();
    })
    .catch(() => toast('The index could not be changed'));
}
function setIndexContent(on) {
  return api('/api/index', { content: on })
    .then((reply) => {
      if (reply.error) toast(reply.error);
      followIndex();
    })
    .catch(() => toast('The index could not be changed'));
}
function turnIndexOn() {
  const stored = load('indexRoots');
  const roots = Array.isArray(stored) ? stored : [];
  const whole = load('indexWhole') === true;
  if (whole || roots.length > 0) setIndexPlaces(roots, whole);
  else setIndexPlaces([state.info.home], false);
}
function addIndexPlace(path) {
  if (path && !indexPlaces.includes(path)) setIndexPlaces([...indexPlaces, path]);
  $('sIndexAdd').focus();
}
function installQuickIndex() {
  $('sIndex').addEventListener('change', () => {
    if ($('sIndex').checked) turnIndexOn();
    else setIndexPlaces([], false);
  });
  $('sIndexContent').addEventListener('change', () => setIndexContent($('sIndexContent').checked));
  $('sIndexPlaces').addEventListener('click', (e) => {
    if (e.target.closest('button[data-whole]')) {
      showIndexPlaces(indexPlaces, false);
      setIndexPlaces(indexPlaces, false);
      ($('sIndexPlaces').querySelector('button') || $('sIndexAdd')).focus();
      return;
    }
    removeFolderRow(e, indexPlaces, $('sIndexPlaces'), (list) => {
      showIndexPlaces(list, indexWhole);
      setIndexPlaces(list);
    }, $('sIndexAdd'));
  });
  $('sIndexAdd').addEventListener('click', () => openPicker(addIndexPlace));
  // The whole computer holds every folder: chosen, it takes their place.
  $('sIndexAll').addEventListener('click', () => setIndexPlaces(indexWhole ? indexPlaces : [], !indexWhole));
}
