// Duplicate groups in the results table: the space their extra copies
// waste, picking those copies by the rule chosen, and sending them to the
// recycle bin of a private XDG_DATA_HOME.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, rmSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startWithPage, searchFor, rowNames } from './helpers.mjs';

// Two groups: three copies of 300 bytes and two of 200, at known dates and
// path lengths, and a file of its own.
const COPIES = {
  'dups/a1.bin': { body: 'A'.repeat(300), year: 2022 },
  'dups/deeper/a2.bin': { body: 'A'.repeat(300), year: 2024 },
  'dups/x/y/a3.bin': { body: 'A'.repeat(300), year: 2020 },
  'dups/b1.bin': { body: 'B'.repeat(200), year: 2021 },
  'dups/long/b2.bin': { body: 'B'.repeat(200), year: 2019 },
  'dups/unique.bin': { body: 'U'.repeat(100), year: 2020 },
};

let browser;
let app;
let page;
let dataHome;
before(async () => {
  browser = await launchBrowser();
  dataHome = join(process.env.TMPDIR || '/tmp', `sk-ui-dups-${process.pid}`);
  rmSync(dataHome, { recursive: true, force: true });
  const files = Object.fromEntries(Object.entries(COPIES).map(([rel, c]) => [rel, c.body]));
  app = await startWithPage(browser, { files, env: { XDG_DATA_HOME: dataHome } });
  page = app.page;
  for (const [rel, c] of Object.entries(COPIES)) {
    const at = new Date(`${c.year}-06-01T00:00:00Z`);
    utimesSync(join(app.tree, rel), at, at);
  }
  await page.check('#optDup');
});
after(async () => {
  await app?.close();
  await browser?.close();
});

const pickedNames = () => page.$$eval('#spacer .tr.sel', (rows) => rows.map((r) => r.querySelector('.nm').textContent).sort());

test('the groups say what their extra copies waste, each group and all together', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  assert.equal(await page.textContent('#count'), '5 duplicate files in 2 groups');
  assert.equal(await page.textContent('#stWaste'), '800 B wasted by extra copies');
  assert.equal(await page.isVisible('#dupTools'), true);
  const titles = await page.$$eval('#spacer .tr', (rows) =>
    Object.fromEntries(rows.map((r) => [r.querySelector('.nm').textContent, r.querySelector('.grp').title])));
  assert.match(titles['a2.bin'], /^Group \d: 3 copies of 300 B · 600 B wasted$/);
  assert.match(titles['b2.bin'], /^Group \d: 2 copies of 200 B · 200 B wasted$/);
});

test('"Select extra copies" picks all but the copy the rule keeps in each group', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  const rows = [
    { rule: 'oldest', picked: ['a1.bin', 'a2.bin', 'b1.bin'] },
    { rule: 'newest', picked: ['a1.bin', 'a3.bin', 'b2.bin'] },
    { rule: 'shortest', picked: ['a2.bin', 'a3.bin', 'b2.bin'] },
  ];
  for (const row of rows) {
    await page.selectOption('#keepRule', row.rule);
    await page.click('#btnExtra');
    assert.deepEqual(await pickedNames(), row.picked, row.rule);
    assert.equal(await page.textContent('#stSel'), '3 selected', row.rule);
  }
  // Choosing one row ends the picking.
  await page.click('#spacer .tr[data-i="0"]');
  assert.equal((await pickedNames()).length, 1);
  assert.equal(await page.textContent('#stSel'), '1 selected');
});

test('the extra copies go to the recycle bin together and the waste is gone', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  await page.selectOption('#keepRule', 'oldest');
  await page.evaluate(() => command('extra'));
  await page.focus('#tbody');
  await page.keyboard.press('Delete');
  await page.waitForSelector('#ovTrash.open');
  assert.equal(await page.textContent('#trashQ'), 'Move 3 files (800 B) to the Recycle Bin?');
  await page.click('#trashGo');
  await page.waitForFunction(() => state.view.length === 2);
  assert.deepEqual((await rowNames(page)).sort(), ['a3.bin', 'b2.bin']);
  assert.equal(await page.textContent('#stWaste'), '0 B wasted by extra copies');
  for (const rel of ['dups/a1.bin', 'dups/deeper/a2.bin', 'dups/b1.bin']) assert.ok(!existsSync(join(app.tree, rel)), rel);
  assert.deepEqual(readdirSync(join(dataHome, 'Trash', 'files')).sort(), ['a1.bin', 'a2.bin', 'b1.bin']);
});
