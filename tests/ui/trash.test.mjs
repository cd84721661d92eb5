// Moving a chosen hit to the recycle bin from the results table: asked
// first, with what it would move; the trash is a private XDG_DATA_HOME's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startWithPage, searchFor, rowNames } from './helpers.mjs';

let browser;
let app;
let page;
let trashFiles;
before(async () => {
  browser = await launchBrowser();
  const dataHome = join(process.env.TMPDIR || '/tmp', `sk-ui-trash-${process.pid}`);
  rmSync(dataHome, { recursive: true, force: true });
  trashFiles = join(dataHome, 'Trash', 'files');
  app = await startWithPage(browser, {
    files: {
      'bin/keep.txt': 'k'.repeat(1000), 'bin/go.txt': 'g'.repeat(3000), 'bin/vanish.txt': 'v',
      'bin/album/in.jpg': 'j',
    },
    env: { XDG_DATA_HOME: dataHome },
  });
  page = app.page;
});
after(async () => {
  await app?.close();
  await browser?.close();
});

async function selectRow(name) {
  const i = (await rowNames(page)).indexOf(name);
  assert.ok(i >= 0, `${name} is shown`);
  await page.click(`#spacer .tr[data-i="${i}"]`);
  return i;
}
const inTrash = () => (existsSync(trashFiles) ? readdirSync(trashFiles) : []);

test('Delete asks first: Cancel keeps the file, the menu\'s Move sends it to the trash and its row leaves', async () => {
  await searchFor(page, join(app.tree, 'bin'), '');
  const file = join(app.tree, 'bin', 'go.txt');

  await selectRow('go.txt');
  await page.keyboard.press('Delete');
  await page.waitForSelector('#ovTrash.open');
  assert.equal(await page.textContent('#trashQ'), 'Move 1 file (2.9 KB) to the Recycle Bin?');
  await page.click('#ovTrash .cardFoot [data-close]');
  assert.equal(await page.isVisible('#ovTrash'), false);
  assert.ok(existsSync(file), 'Cancel moved nothing');
  assert.ok((await rowNames(page)).includes('go.txt'));
  assert.deepEqual(inTrash(), []);

  const i = await selectRow('go.txt');
  await page.click(`#spacer .tr[data-i="${i}"]`, { button: 'right' });
  await page.click('#menu [data-act="trash"]');
  await page.waitForSelector('#ovTrash.open');
  await page.click('#trashGo');
  await page.waitForFunction(() => state.view.length === 3);
  assert.ok(!(await rowNames(page)).includes('go.txt'), 'the row left the table');
  assert.ok(!existsSync(file), 'the file left its folder');
  assert.deepEqual(inTrash(), ['go.txt']);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Moved 1 item to the Recycle Bin');
  assert.equal(await page.textContent('#count'), '3 results');
  assert.equal(await page.textContent('#stSel'), '', 'nothing is selected any more');
  await page.click('#btnExport');
  await page.waitForFunction(() => /^Saved to /.test(document.getElementById('toast').textContent));
  const exported = readFileSync((await page.textContent('#toast')).slice('Saved to '.length), 'utf8');
  assert.deepEqual(exported.trim().split('\n').slice(1).map((line) => line.split(',')[0]).sort(),
    ['in.jpg', 'keep.txt', 'vanish.txt'], 'the export leaves the moved file out');

  // A new order or a filter builds the view again, still without it.
  await page.click('#theadRow [data-k="s"]');
  assert.ok(!(await rowNames(page)).includes('go.txt'), 'sorted');
  await page.fill('#filterIn', 'txt');
  assert.equal(await page.textContent('#count'), '2 of 3 results');
  await page.fill('#filterIn', '');
  await page.evaluate(() => { state.sortK = null; });
});

test('a folder is asked about as one, from the Edit menu', async () => {
  // Set without a change event, which would start a search of its own.
  await page.evaluate(() => { document.getElementById('optFolders').checked = true; });
  await searchFor(page, join(app.tree, 'bin'), 'album');
  await selectRow('album');
  await page.evaluate(() => command('trash'));
  await page.waitForSelector('#ovTrash.open');
  assert.equal(await page.textContent('#trashQ'), 'Move 1 folder with everything in it to the Recycle Bin?');
  await page.click('#trashGo');
  await page.waitForFunction(() => state.view.length === 0);
  assert.ok(!existsSync(join(app.tree, 'bin', 'album')));
  assert.ok(inTrash().includes('album'));
  await page.evaluate(() => { document.getElementById('optFolders').checked = false; });
});

test('a file that could not be moved is named with the reason and keeps its row', async () => {
  await searchFor(page, join(app.tree, 'bin'), 'vanish');
  await selectRow('vanish.txt');
  rmSync(join(app.tree, 'bin', 'vanish.txt'));
  await page.keyboard.press('Delete');
  await page.waitForSelector('#ovTrash.open');
  await page.click('#trashGo');
  await page.waitForSelector('#ovTrashFail.open');
  assert.equal(await page.textContent('#trashFailList'),
    `${join(app.tree, 'bin', 'vanish.txt')} — no such file or folder`);
  assert.deepEqual(await rowNames(page), ['vanish.txt']);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#ovTrashFail'), false);
});
