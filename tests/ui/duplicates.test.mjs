// Duplicate groups in the results table: a header row above each group's
// copies, the space their extra copies waste, picking those copies by the
// rule chosen, and sending them to the recycle bin of a private
// XDG_DATA_HOME.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, utimesSync } from 'node:fs';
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

// The table's rows as drawn: a group's header by its text, a hit by its name.
const tableRows = () => page.$$eval('#spacer > *', (rows) =>
  rows.map((r) => (r.classList.contains('gh') ? r.textContent : r.querySelector('.nm').textContent)));
const H1 = 'Group 1: 3 copies of 300 B · 600 B wasted';
const H2 = 'Group 2: 2 copies of 200 B · 200 B wasted';
const sortBy = (k, dir) => page.evaluate(([key, d]) => { state.sortK = key; state.sortDir = d; applyView(); }, [k, dir]);

test('each group\'s copies stand under a header row that names the group, whichever column sorts the table', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  const shown = await tableRows();
  assert.deepEqual([shown[0], shown[4]], [H1, H2]);
  assert.deepEqual(shown.slice(1, 4).sort(), ['a1.bin', 'a2.bin', 'a3.bin']);
  // A sort orders the copies within each group and the groups by the copy
  // that sorts first.
  const rows = [
    { k: 'm', dir: -1, rows: [H1, 'a2.bin', 'a1.bin', 'a3.bin', H2, 'b1.bin', 'b2.bin'] },
    { k: 'm', dir: 1, rows: [H2, 'b2.bin', 'b1.bin', H1, 'a3.bin', 'a1.bin', 'a2.bin'] },
    { k: 'n', dir: 1, rows: [H1, 'a1.bin', 'a2.bin', 'a3.bin', H2, 'b1.bin', 'b2.bin'] },
    { k: 'n', dir: -1, rows: [H2, 'b2.bin', 'b1.bin', H1, 'a3.bin', 'a2.bin', 'a1.bin'] },
    { k: 'd', dir: -1, rows: [H1, 'a3.bin', 'a2.bin', 'a1.bin', H2, 'b2.bin', 'b1.bin'] },
  ];
  try {
    for (const row of rows) {
      await sortBy(row.k, row.dir);
      assert.deepEqual(await tableRows(), row.rows, `sorted by ${row.k} ${row.dir}`);
    }
    // The grid counts the header rows among its rows; each header is a row
    // named by its one cell across the columns shown, and is not selectable.
    const grid = () => page.evaluate(() => ({
      rowcount: document.getElementById('tbody').getAttribute('aria-rowcount'),
      indexes: [...document.querySelectorAll('#spacer > *')].map((r) => r.getAttribute('aria-rowindex')),
      headers: [...document.querySelectorAll('#spacer .gh')].map((r) => ({
        role: r.getAttribute('role'), selected: r.getAttribute('aria-selected'),
        cell: r.firstElementChild.getAttribute('role'), span: r.firstElementChild.getAttribute('aria-colspan'),
      })),
      label: document.querySelector('#spacer .tr').getAttribute('aria-label'),
    }));
    let g = await grid();
    assert.equal(g.rowcount, '8');
    assert.deepEqual(g.indexes, ['2', '3', '4', '5', '6', '7', '8']);
    assert.deepEqual(g.headers, Array(2).fill({ role: 'row', selected: null, cell: 'rowheader', span: '4' }));
    assert.match(g.label, /^a3\.bin, .*, group 1, copy 1 of 3$/);
    // Hiding a column narrows the headers' cell with the rows.
    await page.click('#theadRow [data-k="d"]', { button: 'right' });
    await page.click('#colMenu [data-col="d"]');
    g = await grid();
    assert.deepEqual(g.headers.map((h) => h.span), ['3', '3']);
    assert.deepEqual(await tableRows(), rows[rows.length - 1].rows);
    await page.click('#theadRow [data-k="n"]', { button: 'right' });
    await page.click('#colMenu [data-col="d"]');
  } finally {
    await sortBy(null, 1);
  }
});

test('the keys pass over the header rows, and a click on one chooses its group\'s copies', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  await page.focus('#tbody');
  const cursor = () => page.evaluate(() => ({
    row: document.getElementById('selRow')?.getAttribute('aria-rowindex'),
    chosen: document.getElementById('stSel').textContent,
    headersChosen: document.querySelectorAll('#spacer .gh.sel, #spacer .gh[aria-selected=true]').length,
  }));
  // Rows 2 and 6 of the grid are the headers.
  const steps = [
    { key: 'ArrowDown', row: '3', chosen: '1 selected' },
    { key: 'ArrowDown', row: '4', chosen: '1 selected' },
    { key: 'ArrowDown', row: '5', chosen: '1 selected' },
    { key: 'ArrowDown', row: '7', chosen: '1 selected' },
    { key: 'ArrowUp', row: '5', chosen: '1 selected' },
    { key: 'Shift+ArrowDown', row: '7', chosen: '2 selected' },
    { key: 'Shift+ArrowDown', row: '8', chosen: '3 selected' },
    { key: 'Home', row: '3', chosen: '1 selected' },
    { key: 'End', row: '8', chosen: '1 selected' },
    { key: 'PageUp', row: '3', chosen: '1 selected' },
    { key: 'Control+A', row: '3', chosen: '5 selected' },
  ];
  for (const step of steps) {
    await page.keyboard.press(step.key);
    assert.deepEqual(await cursor(), { row: step.row, chosen: step.chosen, headersChosen: 0 }, step.key);
  }
  await page.click('#spacer .gh:has-text("Group 2")');
  assert.deepEqual(await pickedNames(), ['b1.bin', 'b2.bin']);
  assert.equal((await cursor()).chosen, '2 selected');
  await page.click('#spacer .gh:has-text("Group 1")', { modifiers: ['Control'] });
  assert.equal((await cursor()).chosen, '5 selected');
  // A double click on a header opens nothing.
  app.clearOpened();
  await page.dblclick('#spacer .gh:has-text("Group 1")');
  await page.waitForTimeout(300);
  assert.deepEqual(app.opened(), []);

  // 100,000 groups: only the rows in sight exist, and a row deep inside
  // tells its place among the hits and the headers.
  const deep = await page.evaluate(() => {
    const store = new HitStore();
    const folder = store.folderId('/far');
    for (let g = 1; g <= 100000; g++) {
      store.append(`g${g}-a.bin`, folder, g, 0, 0, false, g, undefined);
      store.append(`g${g}-b.bin`, folder, g, 0, 0, false, g, undefined);
    }
    state.results = store;
    clearSelection();
    applyView();
    return document.getElementById('tbody').getAttribute('aria-rowcount');
  });
  assert.equal(deep, '300001');
  await page.focus('#tbody');
  await page.keyboard.press('End');
  assert.equal((await cursor()).row, '300001');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.equal((await cursor()).row, '299998');
  assert.equal(await page.textContent('#selRow .nm'), 'g99999-b.bin');
  const drawn = await tableRows();
  assert.ok(drawn.length < 60, `${drawn.length} rows exist`);
  assert.ok(drawn.includes('Group 100000: 2 copies of 98 KB · 98 KB wasted'), drawn.join(' | '));
});

test('an export names the copies chosen, never a header', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  const exported = async (run) => {
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await run();
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved to '));
    const path = (await page.textContent('#toast')).slice('Saved to '.length);
    return readFileSync(path, 'utf8').trim().split(/\r?\n/).slice(1).map((line) => line.split(',')[0]).sort();
  };
  await page.click('#spacer .gh:has-text("Group 1")');
  assert.deepEqual(await exported(() => page.evaluate(() => actSel('export'))), ['a1.bin', 'a2.bin', 'a3.bin']);
  await page.focus('#tbody');
  await page.keyboard.press('Control+A');
  const all = ['a1.bin', 'a2.bin', 'a3.bin', 'b1.bin', 'b2.bin'];
  assert.deepEqual(await exported(() => page.evaluate(() => actSel('export'))), all);
  assert.deepEqual(await exported(() => page.click('#btnExport')), all);
});

test('the filter leaves out the header of a group whose copies it all hides', async () => {
  await searchFor(page, join(app.tree, 'dups'), '');
  const rows = [
    { filter: 'long/', rows: ['Group 2: 1 copy of 200 B · 0 B wasted', 'b2.bin'], count: '1 duplicate files in 1 groups' },
    { filter: 'a3', rows: ['Group 1: 1 copy of 300 B · 0 B wasted', 'a3.bin'], count: '1 duplicate files in 1 groups' },
    { filter: 'b1.bin', rows: ['Group 2: 1 copy of 200 B · 0 B wasted', 'b1.bin'], count: '1 duplicate files in 1 groups' },
    { filter: 'nothing-like-this', rows: [], count: '0 duplicate files in 0 groups' },
  ];
  try {
    for (const row of rows) {
      await page.fill('#filterIn', row.filter);
      assert.deepEqual(await tableRows(), row.rows, row.filter);
      assert.equal(await page.textContent('#count'), row.count, row.filter);
      assert.equal(await page.getAttribute('#tbody', 'aria-rowcount'), String(row.rows.length + 1), row.filter);
    }
  } finally {
    await page.fill('#filterIn', '');
  }
  assert.equal((await tableRows()).length, 7);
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
