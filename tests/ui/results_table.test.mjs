// The results table's columns (folders cut to fit, sizes chosen by the
// user, short dates) and the choosing of many rows at once.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { utimesSync, readFileSync } from 'node:fs';
import { pageForAllTests, searchFor, rowNames } from './helpers.mjs';

const DEEP = 'deep/Documents-kept-for-many-years/Personal/Family/Accounts/Taxes/2025';
const files = { [`${DEEP}/return.pdf`]: 'pdf', 'dated/old.txt': 'old' };
for (let i = 1; i <= 8; i++) files[`many/file-${i}.txt`] = 'x'.repeat(i);

const shared = pageForAllTests({ files });
let app;
let page;
beforeEach(async () => {
  ({ app, page } = shared);
  utimesSync(join(app.tree, 'dated/old.txt'), new Date(2024, 2, 3, 12, 0), new Date(2024, 2, 3, 12, 0));
  await page.evaluate(() => {
    command('new');
    state.sortK = null;
    state.sortDir = 1;
  });
});

const reload = async () => {
  await page.reload();
  await page.waitForSelector('#typeChips .chip');
};
const folderCell = () => page.$eval('#spacer .tr .cd', (c) =>
  ({ text: c.textContent, title: c.title, fits: c.scrollWidth <= c.clientWidth, width: c.clientWidth }));
const headerWidth = (k) => page.$eval(`#theadRow [data-k="${k}"]`, (c) => c.getBoundingClientRect().width);
async function dragEdge(k, dx) {
  const box = await (await page.$(`#theadRow [data-k="${k}"] .grip`)).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2, { steps: 5 });
  await page.mouse.up();
}

test('a long folder is cut in the middle to the column\'s width, whole in the tooltip, and a wider column cuts less', async () => {
  await searchFor(page, join(app.tree, 'deep'));
  const folder = join(app.tree, DEEP);
  const narrow = await folderCell();
  assert.equal(narrow.title, folder);
  assert.ok(narrow.text.includes('…'), narrow.text);
  const [head, tail] = narrow.text.split('…');
  assert.ok(folder.startsWith(head) && folder.endsWith(tail) && tail.length > head.length, narrow.text);
  assert.ok(folder.endsWith('/Taxes/2025') && tail.endsWith('/Taxes/2025'), 'the end of the path is kept');
  assert.ok(narrow.fits, `"${narrow.text}" fits ${narrow.width} px`);

  await dragEdge('d', 120);
  const wide = await folderCell();
  assert.ok(wide.width >= narrow.width + 100, `${narrow.width} → ${wide.width}`);
  assert.ok(wide.fits && wide.text.length > narrow.text.length, `${narrow.text} → ${wide.text}`);
  await dragEdge('d', -120);
});

test('columns keep the width dragged or keyed and the choice to hide them over a reload', async () => {
  await searchFor(page, join(app.tree, 'many'));
  const before = await headerWidth('d');
  await dragEdge('d', 90);
  assert.ok(Math.abs(await headerWidth('d') - before - 90) <= 2, 'dragged 90 px wider');
  const address = page.url();
  await page.focus('#theadRow [data-k="m"]');
  const dateWidth = await headerWidth('m');
  await page.keyboard.press('Alt+ArrowRight');
  await page.keyboard.press('Alt+ArrowRight');
  assert.equal(await headerWidth('m'), dateWidth + 32, 'Alt+Right widens the focused column');
  assert.equal(page.url(), address, 'the key stays on the page');
  const sizedBy = await page.evaluate(() => state.sortK);
  assert.equal(sizedBy, null, 'dragging an edge sorts nothing');

  await page.click('#theadRow [data-k="s"]', { button: 'right' });
  assert.equal(await page.isVisible('#colMenu'), true);
  await page.click('#colMenu [data-col="s"]');
  assert.equal(await page.getAttribute('#colMenu [data-col="s"]', 'aria-checked'), 'false');
  assert.equal(await page.isVisible('#theadRow [data-k="s"]'), false);
  assert.equal(await page.isVisible('#spacer .tr .cs'), false);

  await reload();
  await searchFor(page, join(app.tree, 'many'));
  assert.ok(Math.abs(await headerWidth('d') - before - 90) <= 2, 'the dragged width is kept');
  assert.equal(await headerWidth('m'), dateWidth + 32, 'the keyed width is kept');
  assert.equal(await page.isVisible('#theadRow [data-k="s"]'), false, 'the hidden column stays hidden');

  await page.focus('#theadRow [data-k="n"]');
  await page.keyboard.press('Shift+F10');
  assert.equal(await page.evaluate(() => document.activeElement.closest('#colMenu') !== null), true);
  await page.click('#colMenu [data-col="s"]');
  assert.equal(await page.isVisible('#spacer .tr .cs'), true, 'shown again');
  await page.evaluate(() => {
    setPref('colW', {});
    setPref('colShown', {});
    applyColumns();
  });
});

test('dates are short, with the full date and time in the tooltip', async () => {
  const now = new Date(2026, 4, 20, 9, 30);
  const cases = [
    ['today', new Date(2026, 4, 20, 14, 5), '14:05'],
    ['today, just after midnight', new Date(2026, 4, 20, 0, 1), '00:01'],
    ['yesterday', new Date(2026, 4, 19, 14, 5), '19 May'],
    ['this year', new Date(2026, 2, 3, 8, 0), '3 Mar'],
    ['the same day a year before', new Date(2025, 4, 20, 9, 30), '20 May 2025'],
    ['an older year', new Date(2024, 2, 3, 8, 0), '3 Mar 2024'],
  ];
  for (const [row, when, want] of cases) {
    assert.equal(await page.evaluate(([ms, at]) => fmtShortDate(ms, new Date(at)), [when.getTime(), now.getTime()]), want, row);
  }
  await searchFor(page, join(app.tree, 'dated'));
  const cell = await page.$eval('#spacer .tr .cm', (c) => ({ text: c.textContent, title: c.title }));
  assert.deepEqual(cell, { text: '3 Mar 2024', title: '03 Mar 2024, 12:00' });
});

const chosen = () => page.evaluate(() => ({
  rows: [...document.querySelectorAll('#spacer .tr[aria-selected=true] .nm')].map((n) => n.textContent),
  status: document.getElementById('stSel').textContent,
}));
const clickRow = (name, modifiers = []) => page.click(`#spacer .tr:has(.cn[title="${name}"])`, { modifiers });
const names = (...numbers) => numbers.map((i) => `file-${i}.txt`);
// Searches the eight files, sorted by name.
async function searchMany() {
  await searchFor(page, join(app.tree, 'many'));
  await page.click('#theadRow [data-k="n"]');
}

test('Shift and Ctrl clicks, Shift+arrows and Ctrl+A choose rows, and the status bar counts them', async () => {
  await searchMany();
  assert.deepEqual(await rowNames(page), names(1, 2, 3, 4, 5, 6, 7, 8));
  assert.equal(await page.getAttribute('#tbody', 'aria-multiselectable'), 'true');

  const steps = [
    ['a click', () => clickRow('file-2.txt'), names(2)],
    ['Shift-click below', () => clickRow('file-5.txt', ['Shift']), names(2, 3, 4, 5)],
    ['Shift-click above the anchor', () => clickRow('file-1.txt', ['Shift']), names(1, 2)],
    ['Ctrl-click adds', () => clickRow('file-7.txt', ['Control']), names(1, 2, 7)],
    ['Ctrl-click takes out', () => clickRow('file-1.txt', ['Control']), names(2, 7)],
    ['Shift-click from the last Ctrl-click', () => clickRow('file-3.txt', ['Shift']), names(1, 2, 3)],
    ['Shift+Down twice', async () => {
      await page.keyboard.press('Shift+ArrowDown');
      await page.keyboard.press('Shift+ArrowDown');
    }, names(1, 2, 3, 4, 5)],
    ['Shift+Up', () => page.keyboard.press('Shift+ArrowUp'), names(1, 2, 3, 4)],
    ['Down alone', () => page.keyboard.press('ArrowDown'), names(5)],
    ['Shift+End', () => page.keyboard.press('Shift+End'), names(5, 6, 7, 8)],
    ['Ctrl+A', () => page.keyboard.press('Control+A'), names(1, 2, 3, 4, 5, 6, 7, 8)],
  ];
  for (const [step, run, want] of steps) {
    await run();
    const got = await chosen();
    assert.deepEqual(got.rows, want, step);
    assert.equal(got.status, `${want.length} selected`, step);
  }

  await page.fill('#qName', 'typed');
  await page.focus('#qName');
  await page.keyboard.press('Control+A');
  assert.equal(await page.evaluate(() => getSelection().toString() || document.activeElement.value.slice(
    document.activeElement.selectionStart, document.activeElement.selectionEnd)), 'typed', 'Ctrl+A in a field selects its text');
});

test('copying the path of several rows copies each, one a line, in the table\'s order', async () => {
  await searchMany();
  await clickRow('file-6.txt');
  await clickRow('file-2.txt', ['Control']);
  await clickRow('file-4.txt', ['Control']);
  await page.keyboard.press('Control+Shift+C');
  await page.waitForFunction(() => /paths copied/.test(document.getElementById('toast').textContent));
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, names(2, 4, 6).map((n) => join(app.tree, 'many', n)).join('\n'));
});

test('Down in the name box goes into the results and Escape back', async () => {
  await searchFor(page, join(app.tree, 'many'));
  await page.focus('#qName');
  await page.keyboard.press('ArrowDown');
  const into = await page.evaluate(() => ({ focus: document.activeElement.id, row: state.selIdx, picked: state.picked.size }));
  assert.deepEqual(into, { focus: 'tbody', row: 0, picked: 1 });
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => state.selIdx), 1, 'the arrows then move through the rows');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'qName');
});

test('a row dragged out carries its file as a download of the token-guarded file address', async () => {
  await searchMany();
  await clickRow('file-3.txt');
  await clickRow('file-5.txt', ['Shift']);
  const drag = await page.evaluate(() => {
    const data = new DataTransfer();
    const row = document.querySelector('#spacer .tr:has(.cn[title="file-4.txt"])');
    const event = new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data });
    row.dispatchEvent(event);
    return { download: data.getData('DownloadURL'), text: data.getData('text/plain'), cancelled: event.defaultPrevented };
  });
  assert.equal(drag.cancelled, false);
  assert.equal(drag.text, names(3, 4, 5).map((n) => join(app.tree, 'many', n)).join('\n'));
  const [, mime, name, url] = drag.download.match(/^([^:]+):([^:]+):(.*)$/);
  assert.deepEqual([mime, name], ['application/octet-stream', 'file-4.txt']);
  assert.ok(url.startsWith(app.base + '/api/file?t='), url);
  const reply = await fetch(url);
  assert.equal(reply.status, 200);
  assert.equal(await reply.text(), 'xxxx');
  assert.equal((await fetch(url.replace(/t=[^&]*/, 't=wrong'))).status, 403, 'the token guards the address');
});

test('Export selected writes only the rows chosen', async () => {
  await searchMany();
  await clickRow('file-2.txt');
  await clickRow('file-4.txt', ['Shift']);
  await clickRow('file-8.txt', ['Control']);
  await page.click('#spacer .tr:has(.cn[title="file-8.txt"])', { button: 'right' });
  await page.click('#menu [data-act="export"]');
  await page.waitForFunction(() => /^Saved to /.test(document.getElementById('toast').textContent));
  const path = (await page.textContent('#toast')).slice('Saved to '.length);
  const rows = readFileSync(path, 'utf8').trim().split('\n').slice(1).map((line) => line.split(',')[0]).sort();
  assert.deepEqual(rows, names(2, 3, 4, 8));
});
