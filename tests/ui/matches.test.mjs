// Where a search matched: the Matches list of the preview, the marks in
// the text preview and in the names, and the setting that makes a content
// search look inside office documents.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pageForAllTests, searchFor } from './helpers.mjs';
import { docx } from './fixtures.mjs';
import { makePdfs } from '../api/pdf.mjs';

const notes = Array.from({ length: 120 }, (_, i) => {
  const n = i + 1;
  return [2, 60, 118].includes(n) ? `row ${n} has the ${n === 60 ? 'NEEDLE' : 'Needle'}, needle` : `row ${n}`;
}).join('\n');

const files = {
  'found/notes.txt': notes,
  // A line break in the first paragraph: paragraph numbers are no lines.
  'found/report.docx': docx(['Intro</w:t><w:br/><w:t>and more', 'the needle is here', 'Needle again']),
  'found/many.txt': Array.from({ length: 250 }, (_, i) => `needle ${i + 1}`).join('\n'),
  // The search finds the word in its bytes; the server cannot list lines of a picture.
  'found/pic.png': 'needle',
  'found/wide.txt': 'start\na \u{1F600} needle and \u0130stanbul \u{10400}x\n',
  'found/evil.txt': 'safe line\n<img src=x onerror="window.hacked=1"> needle <b>bold</b>\n',
  'found/<img src=x onerror=window.hacked=2>needle.txt': 'needle',
  'names/Report_big.txt': '',
  'names/big report.md': '',
  'names/REPORT.pdf': '',
  'names/reports.txt': '',
  'names/xreport.txt': '',
  'names/\u0130stanbul report.txt': '',
  'accents/R\u00E9union.txt': 'La R\u00E9union, REUNION\nRe\u0301union et jo\u0301ga\n',
  'accents/reunion plain.txt': 'nothing',
  'accents/Re\u0301union nfd.txt': '',
};

const shared = pageForAllTests({ files });
let app;
let page;
beforeEach(async () => {
  ({ app, page } = shared);
  await page.evaluate(() => { localStorage.removeItem('sk_prefs'); command('new'); });
});

// Searches `folder` for files that hold `content`, with `name` in the name box.
async function contentSearch(folder, content, name = '') {
  await page.fill('#content', content);
  return searchFor(page, join(app.tree, folder), name);
}
async function preview(name) {
  await page.click(`#spacer .tr:has(.cn[title="${name}"])`);
  await page.waitForFunction((n) => document.querySelector('#pv .pvName')?.textContent === n, name);
}
// The Matches section once its reply is in: each line's number, text and
// marked parts, or the section's note.
async function matches() {
  await page.waitForFunction(() => {
    const box = document.getElementById('pvMatches');
    return box && !box.textContent.includes('Loading…');
  });
  return page.evaluate(() => {
    const box = document.getElementById('pvMatches');
    const items = [...box.querySelectorAll('.pvLine')];
    return {
      lines: items.map((item) => ({
        n: item.querySelector('.pvLn').textContent,
        t: item.querySelector('.pvLt').textContent,
        marks: [...item.querySelectorAll('mark')].map((m) => m.textContent),
      })),
      buttons: items.filter((item) => item.tagName === 'BUTTON').length,
      note: [...box.querySelectorAll('.pvMsg, .pvMatchMore')].map((n) => n.textContent).join(' | '),
    };
  });
}
const names = () => page.$$eval('#spacer .tr', (rows) => rows.map((r) => r.querySelector('.nm').textContent));

test('the Matches list shows the lines that hold the text, numbered, with every match marked', async () => {
  await contentSearch('found', 'needle');
  assert.deepEqual((await names()).sort(), ['<img src=x onerror=window.hacked=2>needle.txt', 'evil.txt', 'many.txt',
    'notes.txt', 'pic.png', 'report.docx', 'wide.txt']);

  await preview('notes.txt');
  const text = await matches();
  assert.deepEqual(text.lines, [
    { n: 'Line 2', t: 'row 2 has the Needle, needle', marks: ['Needle', 'needle'] },
    { n: 'Line 60', t: 'row 60 has the NEEDLE, needle', marks: ['NEEDLE', 'needle'] },
    { n: 'Line 118', t: 'row 118 has the Needle, needle', marks: ['Needle', 'needle'] },
  ]);
  assert.equal(text.buttons, 3, 'the lines of a text file can be chosen');
  assert.equal(text.note, '');
  assert.equal(await page.$$eval('#pv .pvLines button[tabindex="0"]', (b) => b.length), 1, 'one stop for Tab');

  // Matches are counted in code points by the server and marked in the
  // page's UTF-16 text: the emoji and the astral capital come before them.
  await preview('wide.txt');
  assert.deepEqual((await matches()).lines,
    [{ n: 'Line 2', t: 'a \u{1F600} needle and \u0130stanbul \u{10400}x', marks: ['needle'] }]);

  await preview('report.docx');
  const doc = await matches();
  assert.deepEqual(doc.lines, [
    { n: 'Line 2', t: 'the needle is here', marks: ['needle'] },
    { n: 'Line 3', t: 'Needle again', marks: ['Needle'] },
  ]);
  assert.equal(doc.buttons, 2, 'the paragraphs of a document can be chosen');

  await preview('many.txt');
  const many = await matches();
  assert.equal(many.lines.length, 200);
  assert.deepEqual(many.lines[199], { n: 'Line 200', t: 'needle 200', marks: ['needle'] });
  assert.equal(many.note, 'More lines match than the 200 listed.');

  await preview('pic.png');
  assert.deepEqual(await matches(), { lines: [], buttons: 0, note: 'Cannot search this kind of file' });

  // Without a content text there is no list.
  await contentSearch('found', '', 'notes');
  await preview('notes.txt');
  await page.waitForSelector('#pv pre');
  assert.equal(await page.$('#pvMatches'), null);
});

// Where the marker of the chosen line stands: inside the text box and the
// pane as they are scrolled now, and before the text of which line.
const marker = () => page.evaluate(() => {
  const at = document.querySelector('#pv pre .pvAt');
  if (!at) return null;
  const text = document.querySelector('#pv pre');
  const box = at.getBoundingClientRect();
  const pre = text.getBoundingClientRect();
  const pane = document.getElementById('pv').getBoundingClientRect();
  const inside = (outer) => box.top >= outer.top && box.bottom <= outer.bottom;
  const after = document.createRange();
  after.setStartAfter(at);
  after.setEndAfter(text.lastChild);
  return { inSight: inside(pre) && inside(pane), line: after.toString().split('\n')[0] };
});

test('choosing a line scrolls the text preview to it, from the mouse or the keyboard', async () => {
  await contentSearch('found', 'needle');
  await preview('notes.txt');
  await matches();
  await page.waitForSelector('#pv pre');
  await page.evaluate(() => {
    window.said = [];
    const say = document.getElementById('say');
    new MutationObserver(() => window.said.push(say.textContent)).observe(say, { childList: true, subtree: true });
  });

  // Tab goes from the grid's last header to the list, then on to the text.
  const focused = () => page.evaluate(() => document.activeElement.dataset.n || document.activeElement.tagName);
  await page.focus('#thead [data-k="m"]');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), '2');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'PRE');

  await page.click('#pv .pvLine[data-n="118"]');
  assert.deepEqual(await marker(), { inSight: true, line: 'row 118 has the Needle, needle' });
  assert.ok(await page.evaluate(() => document.querySelector('#pv pre').scrollTop > 0));

  // The arrows move through the list, not through the results.
  const chosen = await page.evaluate(() => state.selIdx);
  await page.focus('#pv .pvLine[data-n="2"]');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.n), '60');
  assert.equal(await page.evaluate(() => state.selIdx), chosen);
  await page.keyboard.press('Enter');
  assert.deepEqual(await marker(), { inSight: true, line: 'row 60 has the NEEDLE, needle' });
  await page.keyboard.press('Home');
  await page.keyboard.press('Space');
  assert.deepEqual(await marker(), { inSight: true, line: 'row 2 has the Needle, needle' });
  assert.equal(await page.$$eval('#pv pre .pvAt', (m) => m.length), 1, 'one marker at a time');
  assert.deepEqual(await page.$$eval('#pv .pvLines button[tabindex="0"]', (b) => b.map((x) => x.dataset.n)), ['2']);
  assert.deepEqual(await page.evaluate(() => window.said), ['Showing line 118', 'Showing line 60', 'Showing line 2']);
  // The text itself is unchanged by the marker.
  assert.equal(await page.textContent('#pv pre'), notes);

  // A document's list numbers paragraphs, which the preview's lines are not.
  await preview('report.docx');
  await matches();
  await page.waitForSelector('#pv pre.doc');
  await page.click('#pv .pvLine[data-n="3"]');
  assert.deepEqual(await marker(), { inSight: true, line: 'Needle again' });
  await page.click('#pv .pvLine[data-n="2"]');
  assert.deepEqual(await marker(), { inSight: true, line: 'the needle is here' });
});

test('the text preview marks every occurrence of the text, ignoring case by code point', async () => {
  const marked = async (file) => {
    await preview(file);
    await page.waitForSelector('#pv pre');
    return page.$$eval('#pv pre mark', (m) => m.map((x) => x.textContent));
  };
  await contentSearch('found', 'NEEDLE');
  assert.deepEqual(await marked('notes.txt'), ['Needle', 'needle', 'NEEDLE', 'needle', 'Needle', 'needle']);
  assert.deepEqual(await marked('report.docx'), ['needle', 'Needle']);
  // U+0130 lowers to "i" alone, as the server lowers it, so the marks
  // after it still line up with the text.
  await contentSearch('found', 'istanbul \u{10428}X');
  assert.deepEqual(await marked('wide.txt'), ['\u0130stanbul \u{10400}x']);
});

test('names show what the name text matched in the plain modes, and nothing for patterns', async () => {
  const rows = [
    ['contains', 'big report', false, { 'Report_big.txt': ['Report', 'big'], 'big report.md': ['big', 'report'] }],
    ['contains', 'port repo', false, { 'Report_big.txt': ['Report'], 'REPORT.pdf': ['REPORT'], 'big report.md': ['report'],
      'reports.txt': ['report'], 'xreport.txt': ['report'], 'İstanbul report.txt': ['report'] }],
    ['contains', 'report', true, { 'big report.md': ['report'], 'reports.txt': ['report'], 'xreport.txt': ['report'],
      'İstanbul report.txt': ['report'] }],
    ['contains', 'istanbul', false, { 'İstanbul report.txt': ['İstanbul'] }],
    ['starts', 'rep', false, { 'Report_big.txt': ['Rep'], 'REPORT.pdf': ['REP'], 'reports.txt': ['rep'] }],
    ['exact', 'report', false, { 'REPORT.pdf': ['REPORT'] }],
    ['exact', 'REPORT.pdf', true, { 'REPORT.pdf': ['REPORT.pdf'] }],
    ['regex', 'rep', false, { 'Report_big.txt': [], 'REPORT.pdf': [], 'big report.md': [], 'reports.txt': [],
      'xreport.txt': [], 'İstanbul report.txt': [] }],
    ['wildcard', '*report*', false, { 'Report_big.txt': [], 'REPORT.pdf': [], 'big report.md': [], 'reports.txt': [],
      'xreport.txt': [], 'İstanbul report.txt': [] }],
  ];
  for (const [mode, name, matchCase, want] of rows) {
    await page.selectOption('#qMode', mode);
    await page.setChecked('#optCase', matchCase);
    await searchFor(page, join(app.tree, 'names'), name);
    const got = await page.$$eval('#spacer .tr .nm', (cells) =>
      Object.fromEntries(cells.map((c) => [c.textContent, [...c.querySelectorAll('mark')].map((m) => m.textContent)])));
    assert.deepEqual(got, want, `${mode} ${name} ${matchCase ? 'with case' : ''}`);
  }
  // The marks follow the search, not the box typed in since.
  await page.selectOption('#qMode', 'contains');
  await page.setChecked('#optCase', false);
  await searchFor(page, join(app.tree, 'names'), 'xrep');
  await page.fill('#qName', 'big');
  await page.evaluate(() => draw());
  assert.deepEqual(await page.$$eval('#spacer mark', (m) => m.map((x) => x.textContent)), ['xrep']);
});

test('Ignore accents: on by default, sent with every search, and the marks follow it', async () => {
  const sent = [];
  const onRequest = (r) => {
    const url = new URL(r.url());
    if (url.pathname === '/api/search') sent.push(JSON.parse(url.searchParams.get('q')));
    if (url.pathname === '/api/matches') sent.push({ matches: url.searchParams.get('accents') });
  };
  const nameMarks = () => page.$$eval('#spacer .tr .nm', (cells) =>
    Object.fromEntries(cells.map((c) => [c.textContent, [...c.querySelectorAll('mark')].map((m) => m.textContent)])));
  page.on('request', onRequest);
  try {
    await page.keyboard.press('Control+Comma');
    assert.equal(await page.isChecked('#sAccents'), true);
    await page.keyboard.press('Escape');
    await contentSearch('accents', '', 'REUNION');
    assert.equal(sent.at(-1).accents, false);
    assert.deepEqual(await nameMarks(), { 'R\u00E9union.txt': ['R\u00E9union'], 'reunion plain.txt': ['reunion'],
      'Re\u0301union nfd.txt': ['Re\u0301union'] });

    await contentSearch('accents', 'reunion');
    assert.deepEqual(await names(), ['R\u00E9union.txt']);
    await preview('R\u00E9union.txt');
    assert.deepEqual((await matches()).lines, [
      { n: 'Line 1', t: 'La R\u00E9union, REUNION', marks: ['R\u00E9union', 'REUNION'] },
      { n: 'Line 2', t: 'Re\u0301union et jo\u0301ga', marks: ['Re\u0301union'] },
    ]);
    assert.equal(sent.at(-1).matches, 'false');
    await page.waitForSelector('#pv pre mark');
    assert.deepEqual(await page.$$eval('#pv pre mark', (m) => m.map((x) => x.textContent)),
      ['R\u00E9union', 'REUNION', 'Re\u0301union']);

    await page.keyboard.press('Control+Comma');
    await page.uncheck('#sAccents');
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('sk_prefs'))).ignoreAccents, false);
    await page.keyboard.press('Escape');
    await contentSearch('accents', '', 'reunion');
    assert.equal(sent.at(-1).accents, true);
    assert.deepEqual(await nameMarks(), { 'reunion plain.txt': ['reunion'] });
    await contentSearch('accents', 'r\u00E9union');
    await preview('R\u00E9union.txt');
    assert.deepEqual((await matches()).lines, [{ n: 'Line 1', t: 'La R\u00E9union, REUNION', marks: ['R\u00E9union'] }]);
    assert.equal(sent.at(-1).matches, null);
  } finally {
    page.off('request', onRequest);
  }
});

test('a query\'s words and its content: are marked as the search found them, ignoring accents', async () => {
  const nameMarks = () => page.$$eval('#spacer .tr .nm', (cells) =>
    Object.fromEntries(cells.map((c) => [c.textContent, [...c.querySelectorAll('mark')].map((m) => m.textContent)])));
  await searchFor(page, join(app.tree, 'accents'), 'REUNION|nothing !plain');
  await page.waitForFunction(() => document.querySelectorAll('#spacer .nm mark').length === 2);
  assert.deepEqual(await nameMarks(), { 'R\u00E9union.txt': ['R\u00E9union'], 'Re\u0301union nfd.txt': ['Re\u0301union'] });
  await searchFor(page, join(app.tree, 'accents'), '"re\u0301union nfd"|zzz');
  await page.waitForSelector('#spacer .nm mark');
  assert.deepEqual(await nameMarks(), { 'Re\u0301union nfd.txt': ['Re\u0301union nfd'] });

  await searchFor(page, join(app.tree, 'accents'), 'content:"JOGA"');
  assert.deepEqual(await names(), ['R\u00E9union.txt']);
  await page.waitForSelector('#spacer .ln mark');
  assert.deepEqual(await page.$$eval('#spacer .ln mark', (m) => m.map((x) => x.textContent)), ['jo\u0301ga']);
  await preview('R\u00E9union.txt');
  assert.deepEqual((await matches()).lines, [{ n: 'Line 2', t: 'Re\u0301union et jo\u0301ga', marks: ['jo\u0301ga'] }]);
});

test('a line, a text or a name that holds markup is shown as text', async () => {
  await contentSearch('found', 'needle');
  await preview('evil.txt');
  const line = '<img src=x onerror="window.hacked=1"> needle <b>bold</b>';
  assert.deepEqual((await matches()).lines, [{ n: 'Line 2', t: line, marks: ['needle'] }]);
  await page.waitForSelector('#pv pre');
  assert.equal(await page.textContent('#pv pre'), `safe line\n${line}\n`);
  const evilName = '<img src=x onerror=window.hacked=2>needle.txt';
  assert.ok((await names()).includes(evilName));
  await preview(evilName);
  await matches();
  assert.equal(await page.$$eval('#pv img, #spacer img, #pv pre b, #pv .pvLines b', (e) => e.length), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
});

test('the documents setting: on by default, sent with a content search only, and off sends false', async () => {
  const sent = [];
  const onRequest = (r) => {
    const url = new URL(r.url());
    if (url.pathname === '/api/search') sent.push(JSON.parse(url.searchParams.get('q')));
  };
  page.on('request', onRequest);
  try {
    await page.keyboard.press('Control+Comma');
    assert.equal(await page.isChecked('#sDocs'), true);
    await page.keyboard.press('Escape');
    await contentSearch('found', 'needle');
    assert.equal(sent.at(-1).docs, true);
    assert.ok((await names()).includes('report.docx'));
    await contentSearch('found', '', 'report');
    assert.equal('docs' in sent.at(-1), false, 'no text, no key');

    await page.keyboard.press('Control+Comma');
    await page.uncheck('#sDocs');
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('sk_prefs'))).docs, false);
    await page.keyboard.press('Escape');
    await contentSearch('found', 'needle');
    assert.equal(sent.at(-1).docs, false);
    assert.equal((await names()).includes('report.docx'), false, 'the document is searched as its bytes');

    // A stored value of another type still sends a boolean.
    await page.evaluate(() => localStorage.setItem('sk_prefs', '{"docs":"yes"}'));
    await contentSearch('found', 'needle');
    assert.equal(sent.at(-1).docs, true);
    assert.match(await page.textContent('#stText'), /^Done/);

    await page.keyboard.press('Control+Comma');
    await page.click('#sRestore');
    assert.equal(await page.isChecked('#sDocs'), true);
    await page.keyboard.press('Escape');
  } finally {
    page.off('request', onRequest);
  }
  await page.keyboard.press('F1');
  assert.match(await page.textContent('#ovHelp'), /Look inside Word, Excel, PowerPoint, OpenDocument and PDF files/);
  await page.keyboard.press('Escape');
});

test('a late Matches reply for a file no longer chosen is ignored', async () => {
  await contentSearch('found', 'needle');
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/matches*', async (route) => {
    if (route.request().url().includes('notes.txt')) await held;
    await route.continue();
  });
  try {
    await page.click('#spacer .tr:has(.cn[title="notes.txt"])');
    await preview('evil.txt');
    assert.equal((await matches()).lines[0].n, 'Line 2');
    release();
    await page.waitForTimeout(500);
    assert.deepEqual((await matches()).lines.map((l) => l.t), ['<img src=x onerror="window.hacked=1"> needle <b>bold</b>']);
    assert.equal(await page.textContent('#pv .pvName'), 'evil.txt');
  } finally {
    await page.unroute('**/api/matches*');
  }
});

test('a PDF\'s matches show their page, and choosing one opens the preview at that page', async () => {
  makePdfs(join(app.tree, 'pdfs'));
  await contentSearch('pdfs', 'needle', 'pages');
  await preview('pages.pdf');
  await matches();
  const shown = await page.$$eval('#pvMatches .pvLine', (items) => items.map((item) => ({
    n: item.querySelector('.pvLn').textContent, p: item.querySelector('.pvPg').textContent,
    t: item.querySelector('.pvLt').textContent, button: item.tagName === 'BUTTON',
  })));
  assert.deepEqual(shown, [
    { n: 'Line 2', p: 'Page p. 2', t: 'Page two holds the needle', button: true },
    { n: 'Line 5', p: 'Page p. 3', t: 'has a needle too', button: true },
  ]);
  const frameAt = () => page.$eval('#pvBox iframe', (f) => new URL(f.src).hash);
  assert.equal(await frameAt(), '#toolbar=0&view=FitH');
  await page.click('#pvMatches .pvLine >> nth=1');
  assert.equal(await frameAt(), '#page=3&toolbar=0&view=FitH');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  assert.equal(await frameAt(), '#page=2&toolbar=0&view=FitH');
  assert.equal(await page.$$eval('#pvBox iframe', (f) => f.length), 1, 'one viewer at a time');
});
