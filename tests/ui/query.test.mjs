// The name box's query in the page: the sidebar's types and size and the
// query are one state, a fault shows under the box, and a folder that
// cannot be opened is said where it is listed.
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
