// The name box's query in the page: the sidebar's types, size and dates
// and the query are one state, a fault shows under the box, and a folder
// that cannot be opened is said where it is listed.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pageForAllTests, rowNames } from './helpers.mjs';

const files = {
  'names/report.txt': 'r', 'names/report-2.pdf': 'p', 'names/invoice.pdf': 'i', 'names/Letter to Bob.txt': 'l',
};

const shared = pageForAllTests({ files });
let app;
let page;
beforeEach(async () => {
  ({ app, page } = shared);
  await page.evaluate(() => command('new'));
});

async function runQuery(text, root = join(app.tree, 'names')) {
  await page.evaluate((f) => setRoots([f]), root);
  await page.fill('#qName', text);
  await page.press('#qName', 'Enter');
  await page.waitForFunction(() => !/^(Searching|Scanned|Ready)/.test(document.getElementById('stText').textContent) &&
    document.getElementById('btnStop').hidden);
  return page.textContent('#stText');
}

test('the sidebar\'s types and size show in the query, and the query\'s in the sidebar', async () => {
  await page.fill('#qName', 'report');
  await page.click('#typeChips .chip[data-type="audio"]');
  assert.equal(await page.inputValue('#qName'), 'report ext:mp3;wav;aac;flac;ogg;m4a;wma;opus;amr;mid');
  await page.fill('#customExt', 'pdf');
  await page.dispatchEvent('#customExt', 'input');
  await page.selectOption('#sizePreset', 'large');
  assert.equal(await page.inputValue('#qName'), 'report ext:mp3;wav;aac;flac;ogg;m4a;wma;opus;amr;mid;pdf size:100mb..1gb');
  await page.click('#typeChips .chip[data-type="audio"]');
  assert.equal(await page.inputValue('#qName'), 'report ext:pdf size:100mb..1gb');

  // Typed into the box, read back by the server into the sidebar.
  const rows = [
    ['x ext:ttf;otf;woff;woff2;fon;md size:>=1gb', ['fonts'], 'md', 'huge'],
    ['x size:<=100kb', [], '', 'tiny'],
    ['x ext:log size:1k..3k', [], 'log', 'custom'],
    ['x', [], '', 'any'],
  ];
  for (const [text, types, custom, preset] of rows) {
    await page.fill('#qName', '');
    await page.type('#qName', text);
    await page.waitForFunction(([p, c]) => document.getElementById('sizePreset').value === p &&
      document.getElementById('customExt').value === c, [preset, custom]);
    assert.deepEqual(await page.$$eval('#typeChips .chip.on', (on) => on.map((c) => c.dataset.type)), types, text);
    assert.deepEqual(await page.evaluate(() => typeOn), types, text);
    if (preset === 'custom') {
      assert.deepEqual([await page.inputValue('#minSize'), await page.inputValue('#maxSize')], ['1', '3'], text);
      assert.deepEqual(await page.evaluate(() => sizeBounds()), [1024, 3072], text);
    }
  }
});

test('the sidebar\'s dates show in the query as dm: or dc:, and clearing them there clears the term', async () => {
  await page.fill('#qName', 'report');
  const week = await page.evaluate(() => presetDays('7'));
  const steps = [
    [() => page.selectOption('#datePreset', 'today'), 'report dm:today'],
    [() => page.selectOption('#dateField', 'created'), 'report dc:today'],
    [() => page.selectOption('#datePreset', '7'), `report dc:${week[0]}..${week[1]}`],
    [() => page.selectOption('#datePreset', 'custom'), 'report'],
    [() => page.fill('#dFrom', '2026-03-01'), 'report dc:2026-03-01..'],
    [() => page.fill('#dTo', '2026-03-31'), 'report dc:2026-03-01..2026-03-31'],
    [() => page.fill('#dFrom', '2026-03-31'), 'report dc:2026-03-31'],
    [() => page.fill('#dFrom', ''), 'report dc:..2026-03-31'],
    [() => page.selectOption('#datePreset', 'any'), 'report'],
  ];
  for (const [step, want] of steps) {
    await step();
    assert.equal(await page.inputValue('#qName'), want);
  }
  // The search sends the term in its query alone, and finds by it.
  await page.selectOption('#dateField', 'modified');
  await page.selectOption('#datePreset', 'today');
  const sent = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/search');
  assert.match(await runQuery(await page.inputValue('#qName')), /^Done · 2 found/);
  const crit = JSON.parse(new URL((await sent).url()).searchParams.get('q'));
  assert.deepEqual([crit.query, crit.from, crit.to], ['report dm:today', '', '']);
  await page.selectOption('#datePreset', 'yesterday');
  assert.match(await runQuery(await page.inputValue('#qName')), /^Done · 0 found/);
});

test('dm: and dc: typed in the box fill the sidebar\'s dates, and taking the term out clears them', async () => {
  const week = await page.evaluate(() => presetDays('7'));
  const rows = [
    ['x dm:2026-03', 'modified', 'custom', '2026-03-01', '2026-03-31'],
    ['x dc:today', 'created', 'today'],
    ['x dm:yesterday', 'modified', 'yesterday'],
    [`x dc:${week[0]}..today`, 'created', '7'],
    ['x DM:..2025', 'modified', 'custom', '', '2025-12-31'],
    ['x dm:2024-02-29 ext:pdf', 'modified', 'custom', '2024-02-29', '2024-02-29'],
    ['x', 'modified', 'any'],
  ];
  for (const [text, field, preset, from, to] of rows) {
    await page.fill('#qName', '');
    await page.type('#qName', text);
    await page.waitForFunction(([p, f, t]) => document.getElementById('datePreset').value === p &&
      (p !== 'custom' || (document.getElementById('dFrom').value === f && document.getElementById('dTo').value === t)),
    [preset, from, to]);
    assert.equal(await page.inputValue('#dateField'), field, text);
    assert.equal(await page.isVisible('#dateCustom'), preset === 'custom', text);
    assert.equal(await page.isVisible('#dateNote'), false, text);
  }
});

test('dates the sidebar cannot show stay in the box, and the date fields say so until the box lets them go', async () => {
  for (const text of ['x !dm:2026', 'x dm:2026|dc:2025', 'x dm:2026 dc:2025']) {
    await page.fill('#qName', '');
    await page.type('#qName', text);
    await page.waitForFunction(() => document.getElementById('datePreset').value === 'query');
    assert.equal(await page.isVisible('#dateNote'), true, text);
    assert.equal(await page.isDisabled('#datePreset'), true, text);
    assert.equal(await page.isDisabled('#dateField'), true, text);
    assert.equal(await page.$eval('#datePreset', (s) => s.selectedOptions[0].textContent), 'As the query says');
    // Another filter chosen in the sidebar leaves the query's dates as they are.
    await page.selectOption('#sizePreset', 'tiny');
    assert.equal(await page.inputValue('#qName'), text + ' size:<=100kb', text);
    await page.selectOption('#sizePreset', 'any');
    assert.equal(await page.inputValue('#qName'), text, text);
  }
  await page.fill('#qName', '');
  await page.type('#qName', 'x dm:2026');
  await page.waitForFunction(() => document.getElementById('datePreset').value === 'custom');
  assert.equal(await page.isDisabled('#datePreset'), false);
  assert.equal(await page.isVisible('#dateNote'), false);
  assert.deepEqual([await page.inputValue('#dFrom'), await page.inputValue('#dTo')], ['2026-01-01', '2026-12-31']);
  // Out of the query mode the fields are the search's own again.
  await page.fill('#qName', '');
  await page.type('#qName', 'x !dm:2026');
  await page.waitForFunction(() => document.getElementById('datePreset').value === 'query');
  await page.selectOption('#qMode', 'starts');
  assert.equal(await page.inputValue('#datePreset'), 'any');
  assert.equal(await page.isDisabled('#datePreset'), false);
  assert.equal(await page.inputValue('#qName'), 'x !dm:2026');
  await page.selectOption('#qMode', 'contains');
});

test('a query finds what it says, and its fault shows under the box with its place', async () => {
  assert.match(await runQuery('report|invoice !2'), /^Done · 2 found/);
  assert.deepEqual((await rowNames(page)).sort(), ['invoice.pdf', 'report.txt']);
  assert.match(await runQuery('*.pdf'), /^Done · 2 found/);
  assert.match(await runQuery('"Letter to"'), /^Done · 1 found/);

  await runQuery('report "Letter');
  assert.equal(await page.isVisible('#qErr'), true);
  assert.equal(await page.textContent('#qErr'), 'query: missing closing " (at character 8)');
  assert.equal(await page.getAttribute('#qName', 'aria-invalid'), 'true');
  // Typing says the fault before any search, and mending it takes it away.
  await page.fill('#qName', '');
  await page.type('#qName', 'size:big');
  await page.waitForFunction(() => !document.getElementById('qErr').hidden);
  assert.equal(await page.textContent('#qErr'), 'size: takes a size such as >10mb, <1g, 1mb..5mb or 300k (at character 6)');
  await page.fill('#qName', 'size:1mb');
  await page.dispatchEvent('#qName', 'input');
  assert.equal(await page.isVisible('#qErr'), false);
  assert.equal(await page.getAttribute('#qName', 'aria-invalid'), null);
});

test('a bad regular expression marks the box with the fault in the user\'s own pattern', async () => {
  await page.selectOption('#qMode', 'regex');
  await runQuery('ab(');
  assert.equal(await page.textContent('#qErr'), 'error parsing regexp: missing closing ): `ab(`');
  assert.equal(await page.getAttribute('#qName', 'aria-invalid'), 'true');
});

test('a folder that does not exist is said in the status bar and the folder list', async () => {
  const gone = join(app.tree, 'gone');
  const status = await runQuery('report', gone);
  assert.equal(status, 'Not found: ' + gone);
  assert.equal(await page.textContent('#locs .locBad'), 'not found');
  assert.equal(await page.textContent('#emptyHead'), 'Folder not found');
  assert.doesNotMatch(await page.textContent('#emptyText'), /fewer words/);
  // Beside a folder that is there, the search says what it found and the missing one.
  await page.evaluate((roots) => setRoots(roots), [join(app.tree, 'names'), gone]);
  await page.press('#qName', 'Enter');
  await page.waitForFunction(() => /^Done/.test(document.getElementById('stText').textContent));
  assert.match(await page.textContent('#stText'), / · not found: .*gone$/);
});
