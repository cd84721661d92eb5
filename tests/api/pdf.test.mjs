// PDFs in content search with "docs" and in the list of matches, on PDFs
// made at test time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream, privateEnv, runSearch, hitNames } from './helpers.mjs';
import { makePdfs, readablePdfs } from './pdf.mjs';

let app;
let alive;
const tree = scratchDir('sk-pdf-');

before(async () => {
  makePdfs(tree);
  app = await startApp({ env: privateEnv(scratchDir()) });
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

const hits = async (criteria) => {
  const { status, events } = await runSearch(app, { roots: [tree], ...criteria });
  assert.equal(status, 200);
  assert.equal(events.at(-1).event, 'done');
  return hitNames(events);
};

const matches = async (name, text) => {
  const q = new URLSearchParams({ t: app.token, path: join(tree, name), text });
  const res = await request(`${app.base}/api/matches?${q}`);
  assert.equal(res.status, 200);
  return JSON.parse(res.body);
};

test('"docs" reads every readable PDF by its text and skips the locked and the broken one', async () => {
  assert.deepEqual(await hits({ content: 'NEEDLE', docs: true }), readablePdfs);
  // By their bytes only the broken file shows the word: the others keep
  // their text in compressed streams.
  assert.deepEqual(await hits({ content: 'needle' }), ['broken.pdf']);
});

test('a PDF hit carries its first matching line, the first the list of matches gives', async () => {
  const { events } = await runSearch(app, { roots: [tree], content: 'NEEDLE', docs: true });
  const found = events.filter((e) => e.event === 'r').flatMap((e) => e.data);
  assert.equal(found.length, readablePdfs.length);
  for (const hit of found) assert.equal(hit.l, (await matches(hit.n, 'needle')).lines[0].t, hit.n);
  assert.equal(found.find((h) => h.n === 'pages.pdf').l, 'Page two holds the needle');
});

test('"docs" finds text as a reader sees it: CJK, accents, ligatures as letters, spaces between words', async () => {
  const rows = [
    ['CJK through a CID font', '東京の報告書', ['cjk.pdf']],
    ['accented letters', 'über öl', ['ligature.pdf']],
    ['a ligature as its letters', 'the final needle', ['ligature.pdf']],
    ['lines are not glued together', 'needleleft', []],
    ['columns are not glued side by side', 'needle right', []],
  ];
  for (const [name, content, want] of rows) assert.deepEqual(await hits({ content, docs: true }), want, name);
});

test('/api/matches lists the lines of a PDF with their page, in reading order', async () => {
  const rows = [
    ['lines on two pages', 'pages.pdf', 'needle', {
      lines: [{ n: 2, p: 2, t: 'Page two holds the needle', at: [[19, 6]] }, { n: 5, p: 3, t: 'has a needle too', at: [[6, 6]] }],
      more: false }],
    ['the left column before the right', 'columns.pdf', 'column line 1', {
      lines: [{ n: 1, p: 1, t: 'left column line 1 needle', at: [[5, 13]] }, { n: 9, p: 1, t: 'right column line 1', at: [[6, 13]] }],
      more: false }],
    ['a ligature given as letters', 'ligature.pdf', 'fin', { lines: [{ n: 1, p: 1, t: 'the final needle', at: [[4, 3]] }], more: false }],
    ['encrypted with an empty password', 'open-encrypted.pdf', 'third', { lines: [{ n: 4, p: 3, t: 'The third page', at: [[4, 5]] }], more: false }],
    ['a cross-reference table rebuilt', 'damaged-xref.pdf', 'second', { lines: [{ n: 3, p: 2, t: 'and a second line', at: [[6, 6]] }], more: false }],
    ['locked with a password', 'locked.pdf', 'needle', { error: 'Cannot read this document' }],
    ['broken beyond repair', 'broken.pdf', 'needle', { error: 'Cannot read this document' }],
    ['missing', 'absent.pdf', 'needle', { error: 'Cannot read this document' }],
  ];
  for (const [name, file, text, want] of rows) assert.deepEqual(await matches(file, text), want, name);
});
