// The quick index in Settings and in the status bar, against the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageForAllTests, searchFor } from './helpers.mjs';

// With SK_TEST_INDEX empty the program starts as a user's would: its home indexed.
const shared = pageForAllTests({
  files: { 'docs/report.txt': 'r', 'docs/sub/report.md': 'm', 'docs/other.txt': 'o' },
  env: { SK_TEST_INDEX: '' },
});

const places = () => shared.page.$$eval('#sIndexPlaces .loc .p', (rows) => rows.map((r) => r.textContent));
const waitForState = (pattern) =>
  shared.page.waitForFunction((source) => new RegExp(source).test(document.getElementById('sIndexState').textContent),
    pattern.source);

async function openSettings() {
  await shared.page.evaluate(() => { if (!$('ovSettings').classList.contains('open')) openSettings(); });
}
async function closeSettings() {
  await shared.page.click('#ovSettings .cardFoot [data-close]');
}

test('the home folder is indexed at first, and a search inside it says it came from the index', async () => {
  const { page, app } = shared;
  await openSettings();
  await waitForState(/^Ready · \d+ items$/);
  assert.deepEqual(await places(), [app.home]);
  assert.equal(await page.isChecked('#sIndex'), true);
  await closeSettings();
  assert.match(await searchFor(page, join(app.tree, 'docs'), 'report'), /^Done · 2 found · .* · from the index$/);
});

test('turned off, the index keeps its places for turning it on again; folders are added and removed', async () => {
  const { page, app } = shared;
  await openSettings();
  await page.click('#sIndex');
  await waitForState(/^Off · /);
  assert.deepEqual(await places(), []);
  await closeSettings();
  assert.match(await searchFor(page, join(app.tree, 'docs'), 'report'), /^Done · 2 found · scanned \d+ items in \d+\.\ds$/);

  await openSettings();
  await page.click('#sIndex');
  await waitForState(/^Ready · /);
  assert.deepEqual(await places(), [app.home]);

  // Removing the last folder turns the index off; a folder from the picker turns it on.
  await page.click(`#sIndexPlaces button[aria-label="Remove ${app.home}"]`);
  await waitForState(/^Off · /);
  assert.equal(await page.isChecked('#sIndex'), false);
  await page.click('#sIndexAdd');
  await page.click('#pick .pickRow[data-name="tree"]');
  await page.click('#pickAdd');
  await waitForState(/^Ready · /);
  assert.deepEqual(await places(), [app.tree]);
  assert.equal(await page.isChecked('#sIndex'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sIndexAdd');
  await closeSettings();
  assert.match(await searchFor(page, join(app.tree, 'docs'), 'other'), /^Done · 1 found · .* · from the index$/);
});

test('a search answered while the saved index is being checked says so', async () => {
  const { page, app } = shared;
  // Checking a small saved index takes a moment too short to search in, so
  // the program's own answer is marked as one given while it checks.
  await page.route('**/api/search*', async (route) => {
    const reply = await route.fetch();
    const body = (await reply.text()).replace('"indexed":true', '"indexed":true,"catchingUp":true');
    return route.fulfill({ response: reply, body });
  });
  assert.match(await searchFor(page, join(app.tree, 'docs'), 'report'),
    /^Done · 2 found · .* · from the index · checking$/);
  await page.unroute('**/api/search*');
  assert.match(await searchFor(page, join(app.tree, 'docs'), 'report'), /^Done · 2 found · .* · from the index$/);
});

test('"Whole computer" is chosen as one place, shown as such, and taken away again', async () => {
  const { page } = shared;
  // Indexing this machine's whole disk is not what a test should do: the
  // requests are recorded and answered as the program would.
  const asked = [];
  let whole = false;
  const own = await places();
  await page.route('**/api/index', (route) => {
    if (route.request().method() === 'POST') {
      const body = route.request().postDataJSON();
      asked.push(body);
      whole = body.wholeComputer === true;
    }
    const roots = whole ? ['/'] : (asked.at(-1)?.roots ?? own);
    return route.fulfill({ json: { state: 'building', entries: 0, pending: 1, roots, computer: ['/'],
      wholeComputer: whole, unreadable: whole ? 3 : 0, updated: 0 } });
  });
  await openSettings();
  assert.equal(await page.getAttribute('#sIndexAll', 'aria-pressed'), 'false');
  await page.click('#sIndexAll');
  await page.waitForFunction(() => $('sIndexAll').getAttribute('aria-pressed') === 'true');
  assert.deepEqual(asked, [{ wholeComputer: true, roots: [] }]);
  assert.deepEqual(await places(), ['Whole computer (/)']);
  await waitForState(/^Building the index · 0 items · 3 folders could not be read$/);

  await page.click('#sIndexPlaces button[aria-label="Remove Whole computer"]');
  await page.waitForFunction(() => $('sIndexAll').getAttribute('aria-pressed') === 'false');
  assert.deepEqual(asked.at(-1), { roots: [] });
  await page.unroute('**/api/index');
  await page.evaluate(() => { storeDel('sk_indexRoots'); storeDel('sk_indexWhole'); });
  await closeSettings();
});

test('text inside files: turned on, its state shown, a search for text says the index narrowed it; turned off', async () => {
  const { page, app } = shared;
  await openSettings();
  await page.click('#sIndex');
  await waitForState(/^Off · /);
  await page.click('#sIndex');
  await waitForState(/^Ready · \d+ items$/);
  assert.equal(await page.isChecked('#sIndexContent'), false);
  await page.click('#sIndexContent');
  await waitForState(/^Ready · \d+ items · text of \d+ files$/);
  assert.equal(await page.isChecked('#sIndexContent'), true);
  await closeSettings();
  writeFileSync(join(app.tree, 'docs', 'notes.txt'), 'other words');
  await page.fill('#content', 'other words');
  assert.match(await searchFor(page, join(app.tree, 'docs')),
    /^Done · 1 found · .* · from the index · text from the index$/);

  await openSettings();
  await page.click('#sIndexContent');
  await waitForState(/^Ready · \d+ items$/);
  assert.equal(await page.isChecked('#sIndexContent'), false);
  await closeSettings();
  assert.match(await searchFor(page, join(app.tree, 'docs')), /^Done · 1 found · .* · from the index$/);
  await page.fill('#content', '');
});
