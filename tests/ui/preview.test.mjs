// The preview pane and the folder picker against the real server.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFileSync, mkdirSync, readFileSync } from 'node:fs';
import { launchBrowser, startWithPage, searchFor } from './helpers.mjs';
import { png1x1, wav, pdf, docx, webm } from './fixtures.mjs';
import { xlsx } from '../api/office.mjs';

const files = {
  'media/pic.png': png1x1,
  'media/pic2.png': png1x1,
  'media/late.png': png1x1,
  'media/broken.png': 'not a picture',
  'media/tone.wav': wav(),
  'media/doc.pdf': pdf(),
  'media/bad.pdf': 'not a PDF',
  'media/long.txt': 'abcdefghij'.repeat(7000),
  'media/exact.txt': 'x'.repeat(65536),
  'media/empty.txt': '',
  'media/binary.log': 'line one\0line two',
  'media/letter.docx': docx(['Dear reader,', 'Hello from Word.']),
  'media/sheet.xlsx': xlsx(['Total']),
  'media/setup.msi': 'msi',
  'media/thing.xyz': 'xyz',
  'media/sub/inner.txt': 'inner',
};

let browser;
let app;
let page;
let hasVideo = false;
before(async () => {
  browser = await launchBrowser();
  app = await startWithPage(browser, { files });
  page = app.page;
  const clip = await webm(page);
  if (clip) {
    writeFileSync(join(app.tree, 'media', 'clip.webm'), clip);
    hasVideo = true;
  }
  mkdirSync(join(app.home, 'Documents', 'Reports'), { recursive: true });
  mkdirSync(join(app.home, 'Documents', 'Reports', 'Q1'));
  await page.reload();
  await page.waitForSelector('#typeChips .chip');
  await searchFor(page, join(app.tree, 'media'), '');
});
after(async () => {
  await app?.close();
  await browser?.close();
});
beforeEach(async () => {
  await page.evaluate(() => { if (!state.pvOn) setPv(true); pvEmpty(); });
});

async function preview(name) {
  await page.click(`#spacer .tr:has(.nm:text-is("${name}"))`);
  await page.waitForFunction((n) => document.querySelector('#pv .pvName')?.textContent === n, name);
}
const pvText = () => page.textContent('#pvBox');

test('pictures, music, video and PDF come straight from the file', async () => {
  await preview('pic.png');
  const img = page.locator('#pvBox .checker img');
  await page.waitForFunction(() => document.querySelector('#pvBox img')?.naturalWidth === 1);
  assert.match(await img.getAttribute('src'), /^\/api\/file\?t=[0-9a-f]+&path=.*pic\.png$/);
  assert.equal(await page.textContent('#pv .pvNote'), 'Click the picture to see it full screen.');
  await img.click();
  assert.equal(await page.isVisible('#zoom img'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#zoom'), true, 'Esc leaves the zoom open');
  await page.click('#zoom');
  assert.equal(await page.isVisible('#zoom'), false);

  await preview('tone.wav');
  assert.equal(await page.getAttribute('#pvBox audio', 'preload'), 'metadata');
  assert.equal(await page.isVisible('#pvBox .disc'), true);
  await page.waitForFunction(() => document.querySelector('#pvBox audio')?.readyState >= 1);

  if (hasVideo) {
    await preview('clip.webm');
    assert.equal(await page.getAttribute('#pvBox video', 'preload'), 'metadata');
    await page.waitForFunction(() => document.querySelector('#pvBox video')?.readyState >= 1);
  }

  await preview('doc.pdf');
  const frame = page.locator('#pvBox iframe');
  assert.match(await frame.getAttribute('src'), /doc\.pdf#toolbar=0&view=FitH$/);
  assert.equal(await frame.getAttribute('title'), 'PDF preview');

  await preview('broken.png');
  await page.waitForFunction(() => document.getElementById('pvBox').textContent.includes('cannot be played'));
  assert.equal(await pvText(), '🎞️This file cannot be played here.Click Open to use its normal Windows app.');
  assert.equal(await page.$('#pv .pvNote'), null);
});

test('a PDF chosen from the keyboard leaves the keys with the results', async () => {
  await preview('empty.txt');
  // The focus left the name box for nothing; Enter there would start a new search.
  await page.focus('#qName');
  await page.click('#count');
  await page.keyboard.press('Home');
  assert.equal(await page.textContent('#pv .pvName'), 'bad.pdf');
  // The viewer takes the focus a moment after it has loaded a file it cannot read.
  await page.waitForTimeout(1500);
  // The page may believe the grid has the focus while the keys go to the viewer.
  for (const [key, row] of [['Home', 'first'], ['End', 'last'], ['Home', 'first']]) {
    await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => state.selIdx === 0 ? 'first' : state.selIdx === state.view.length - 1 ? 'last' : state.selIdx), row);
  }
});

test('text files and office documents show their text; other kinds show their icon', async () => {
  const textOf = async (name) => {
    await preview(name);
    await page.waitForFunction(() => !document.getElementById('pvBox').textContent.includes('Loading…'));
    return page.evaluate(() => {
      const pre = document.querySelector('#pvBox pre');
      return { pre: pre?.textContent, doc: pre?.classList.contains('doc'), more: document.querySelector('#pvBox .pvMore')?.textContent,
        text: document.getElementById('pvBox').textContent };
    });
  };
  const long = await textOf('long.txt');
  assert.equal(long.more, '… open the file to see the rest');
  assert.equal(long.doc, false);
  assert.equal(long.pre.length, 65536);
  assert.equal((await textOf('exact.txt')).more, undefined);
  assert.equal((await textOf('empty.txt')).pre, '(empty file)');
  assert.equal((await textOf('binary.log')).text, 'No text previewClick Open to use its normal Windows app.');
  const letter = await textOf('letter.docx');
  assert.equal(letter.doc, true);
  assert.match(letter.pre, /Dear reader,\s+Hello from Word\./);
  // Every kind of document that search reads, as the server lists them.
  const sheet = await textOf('sheet.xlsx');
  assert.deepEqual([sheet.doc, sheet.pre], [true, 'Data!A1: Total\nData!C1: 0']);

  await preview('setup.msi');
  assert.equal(await pvText(), '⚙️No preview for this type.Click Open to use its normal Windows app.');
  await preview('thing.xyz');
  assert.equal(await pvText(), '📄No preview for this type.Click Open to use its normal Windows app.');
  assert.equal(await page.textContent('#pv .pvHead .small'), '3 B · XYZ file');
  const info = await page.$$eval('#pv .pvInfo > div', (rows) => rows.map((r) => r.querySelector('.k').textContent));
  assert.deepEqual(info, ['Folder', 'Size', 'Modified', 'Created']);
  assert.equal(await page.textContent('#pv .pvInfo > div:nth-child(2) .pvVal'), '3 B (3 bytes)');
  assert.deepEqual(await page.$$eval('#pv .pvActs button', (b) => b.map((x) => x.textContent)),
    ['Open', 'Show in folder', 'Copy path']);
});

test('a row is fetched once, and a late text reply never replaces a newer preview', async () => {
  const fetched = [];
  const onRequest = (r) => { if (/\/api\/(file|peek)/.test(r.url())) fetched.push(r.url()); };
  page.on('request', onRequest);
  // A picture that no earlier test loaded, so the browser has not cached it.
  await preview('pic2.png');
  await page.click('#spacer .tr:has(.nm:text-is("pic2.png"))');
  await page.waitForTimeout(200);
  assert.equal(fetched.length, 1, fetched.join('\n'));

  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/peek*', async (route) => {
    await held;
    await route.continue();
  });
  await page.click('#spacer .tr:has(.nm:text-is("long.txt"))');
  await preview('pic.png');
  release();
  await page.waitForTimeout(500);
  await page.unroute('**/api/peek*');
  page.off('request', onRequest);
  assert.equal(await page.textContent('#pv .pvName'), 'pic.png');
  assert.ok(await page.$('#pvBox img'));
  assert.equal(await page.$('#pvBox pre'), null);
});

test('a picture that fails after another file was chosen leaves that file\'s preview alone', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/file*', async (route) => {
    await held;
    await route.fulfill({ status: 404, body: 'cannot open\n' });
  });
  await page.click('#spacer .tr:has(.nm:text-is("late.png"))');
  await preview('setup.msi');
  release();
  await page.waitForTimeout(500);
  await page.unroute('**/api/file*');
  assert.equal(await page.textContent('#pv .pvName'), 'setup.msi');
  assert.match(await pvText(), /^⚙️No preview for this type\./);
});

test('F3 hides the pane for five columns and shows it again with the selected row', async () => {
  await preview('tone.wav');
  await page.click('#stText');
  await page.keyboard.press('F3');
  assert.equal(await page.isVisible('#pv'), false);
  assert.equal(await page.isVisible('#thead .cell[data-k="x"]'), true);
  assert.equal(await page.evaluate(() => localStorage.getItem('sk_pv')), '0');
  await page.keyboard.press('ArrowDown');
  const name = await page.textContent('#spacer .tr.sel .nm');
  await page.keyboard.press('F3');
  assert.equal(await page.isVisible('#pv'), true);
  assert.equal(await page.isVisible('#thead .cell[data-k="x"]'), false);
  assert.equal(await page.textContent('#pv .pvName'), name);
  assert.equal(await page.getAttribute('#btnPv', 'class'), 'btn on');
});

test('the folder picker browses, goes up to This PC and adds the marked folder', async () => {
  const path = () => page.textContent('#ppath');
  const waitPath = (p) => page.waitForFunction((want) => document.getElementById('ppath').textContent === want, p,
    { timeout: 5000 }).catch(async (e) => { throw new Error(`path line ${await path()}, wanted ${p}: ${e.message}`); });
  const dblclick = (text) => page.dblclick(`#pick .pickRow:text-is("${text}")`);
  await page.evaluate(() => setRoots([]));
  await page.click('#btnAddLoc');
  await waitPath(app.home);
  assert.ok((await page.$$eval('#quick .chip', (c) => c.map((x) => x.textContent))).includes('Documents'));

  await dblclick('📁 tree');
  await waitPath(join(app.home, 'tree'));
  await dblclick('📁 media');
  await dblclick('📁 sub');
  await waitPath(join(app.tree, 'media', 'sub'));
  assert.equal(await page.textContent('#pick'), 'No sub-folders here');

  for (let p = join(app.tree, 'media'); p !== '/'; p = join(p, '..')) {
    await page.click('#pickUp');
    await waitPath(p);
  }
  await page.click('#pickUp');
  await waitPath('/');
  await page.click('#pickUp');
  await waitPath('This PC');
  assert.equal(await page.isDisabled('#pickAdd'), true);
  assert.equal(await page.isDisabled('#pickUp'), true);
  assert.deepEqual(await page.$$eval('#pick .pickRow', (r) => r.map((x) => x.textContent)), ['💽 /']);
  await dblclick('💽 /');
  await waitPath('/');
  assert.ok(await page.$('#pick .pickRow:text-is("📁 tmp")'));

  await page.click('#quick .chip:text-is("Documents")');
  await waitPath(join(app.home, 'Documents'));
  await page.click('#pick .pickRow:text-is("📁 Reports")');
  assert.equal(await page.getAttribute('#pick .pickRow:text-is("📁 Reports")', 'class'), 'pickRow cur');
  await page.click('#pickAdd');
  assert.equal(await page.isVisible('#ovPick'), false);
  assert.deepEqual(await page.evaluate(() => state.roots), [join(app.home, 'Documents', 'Reports')]);

  // Reopened, it shows the same folder; with no row marked the shown folder is added, once.
  await page.click('#btnAddLoc');
  await waitPath(join(app.home, 'Documents'));
  await page.click('#pickAdd');
  await page.click('#btnAddLoc');
  await page.click('#pickAdd');
  assert.deepEqual(await page.evaluate(() => state.roots), [join(app.home, 'Documents', 'Reports'), join(app.home, 'Documents')]);

  await page.click('#btnAddLoc');
  await page.evaluate((p) => browse(p), join(app.tree, 'media', 'pic.png'));
  await page.waitForSelector('#pick .pickNote.err');
  assert.equal(await page.textContent('#pick'), 'Cannot open this folder');
  // A folder that cannot be opened is not offered for a search.
  assert.equal(await page.isDisabled('#pickAdd'), true);
  await page.click('#pickUp');
  await waitPath('This PC');
  await page.click('#ovPick .cardFoot .btn:text-is("Cancel")');
  assert.equal(await page.isVisible('#ovPick'), false);
});

test('a slow folder listing never replaces the one asked for after it', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const slow = join(app.tree, 'media');
  await page.route('**/api/ls*', async (route) => {
    if (new URL(route.request().url()).searchParams.get('path') === slow) await held;
    await route.continue();
  });
  await page.evaluate(() => setRoots([]));
  await page.click('#btnAddLoc');
  await page.evaluate((p) => browse(p), slow);
  const wanted = join(app.home, 'Documents');
  await page.evaluate((p) => browse(p), wanted);
  await page.waitForFunction((p) => document.getElementById('ppath').textContent === p, wanted);
  release();
  await page.waitForTimeout(500);
  await page.unroute('**/api/ls*');
  assert.equal(await page.textContent('#ppath'), wanted);
  await page.click('#pickAdd');
  assert.deepEqual(await page.evaluate(() => state.roots), [wanted]);
});

// A name that is not UTF-8 shows with U+FFFD, which names no file: the page
// asks for the hit by the bytes its record carried.
test('a hit whose name or folder is not UTF-8 is previewed, searched and opened by its bytes', async () => {
  const raw = join(app.tree, 'raw');
  const below = (...names) => Buffer.concat([Buffer.from(raw), ...names.flatMap((n) => [Buffer.from('/'), Buffer.from(n, 'latin1')])]);
  mkdirSync(below());
  mkdirSync(below('dir\xfe'));
  writeFileSync(below('bad\xff.txt'), 'a needle in a bad name');
  // The same text as the name above: only the bytes tell them apart.
  writeFileSync(below('bad\xfe.txt'), 'another needle');
  writeFileSync(below('dir\xfe', 'pic.png'), png1x1);
  await page.evaluate(() => setRoots([]));
  const setContent = (text) => page.evaluate((t) => { $('content').value = t; }, text);
  await setContent('needle');
  await searchFor(page, raw, '');
  await setContent('');
  const texts = [];
  for (const row of [0, 1]) {
    await page.click(`#spacer .tr >> nth=${row}`);
    await page.waitForFunction(() => document.querySelector('#pvBox pre') && document.querySelector('#pvMatches .pvLines'));
    texts.push(await page.evaluate(() => [document.querySelector('#pvBox pre').textContent,
      document.querySelector('#pvMatches .pvLines').textContent]));
  }
  assert.deepEqual(texts.map(([text]) => text).sort(), ['a needle in a bad name', 'another needle']);
  assert.ok(texts.every(([text, lines]) => lines.includes(text)), JSON.stringify(texts));

  app.clearOpened();
  await page.click('#pv [data-pv="open"]');
  const openLog = join(app.home, 'opened.txt');
  const deadline = Date.now() + 10000;
  while (readFileSync(openLog).length === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 25));
  const opened = readFileSync(openLog);
  assert.ok([below('bad\xff.txt'), below('bad\xfe.txt')].some((p) => opened.includes(p)), opened.toString('latin1'));

  // Sorted, each row still opens its own file: the largest first, then the
  // smallest.
  for (const name of ['bad\xff.txt', 'bad\xfe.txt']) {
    await page.click('#thead .cell[data-k="s"]');
    app.clearOpened();
    await page.click('#spacer .tr >> nth=0');
    await page.keyboard.press('Enter');
    const until = Date.now() + 10000;
    while (readFileSync(openLog).length === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 25));
    assert.equal(readFileSync(openLog).toString('latin1').trim(), `xdg-open ${below(name).toString('latin1')}`);
  }
  await page.click('#thead .cell[data-k="s"]');

  await searchFor(page, raw, 'pic');
  await page.click('#spacer .tr >> nth=0');
  await page.waitForFunction(() => document.querySelector('#pvBox img')?.complete);
  assert.equal(await page.evaluate(() => document.querySelector('#pvBox img').naturalWidth), 1);
});
