// The quick index in Settings and in the status bar, against the real program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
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

test('"This PC" asks for every drive to be indexed', async () => {
  const { page } = shared;
  // Indexing this machine's whole disk is not what a test should do: the request is only recorded.
  const asked = new Promise((resolve) => page.route('**/api/index', (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    resolve(route.request().postDataJSON());
    return route.fulfill({ json: {} });
  }));
  await openSettings();
  await page.click('#sIndexAll');
  assert.deepEqual(await asked, { roots: await page.evaluate(() => state.info.drives) });
  await page.unroute('**/api/index');
  await closeSettings();
});
