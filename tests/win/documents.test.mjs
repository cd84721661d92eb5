// Content search inside office documents and PDFs ("docs") and the list of
// matches in a file, by the real Seekwell.exe under Wine with Windows paths.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { prefix, startHeldSeekwell } from './helpers.mjs';
import { runSearch, peakMemoryGrowth, hitNames } from '../api/helpers.mjs';
import { docx, xlsx, odt } from '../api/office.mjs';
import { makePdfs, readablePdfs } from '../api/pdf.mjs';

const tree = mkdtempSync(join(prefix, 'drive_c', 'sk-docs-'));
const winTree = `C:\\${basename(tree)}`;
let page;
let pid;
let stop;

before(async () => {
  writeFileSync(join(tree, 'Report.DOCX'), docx(['Intro', 'The Quarterly Report is due']));
  writeFileSync(join(tree, 'sums.xlsx'), xlsx(['quarterly report total']));
  writeFileSync(join(tree, 'other.docx'), docx(['nothing to see']));
  writeFileSync(join(tree, 'notes.txt'), 'first\nsecond quarterly report\n');
  // One paragraph each of 16 MB of text, and of 45 MB of spaces that
  // 700,000 elements stand for.
  const half = 'a'.repeat(8 * 1000 * 1000);
  writeFileSync(join(tree, 'long.docx'), docx([`<w:p><w:r><w:t>${half}quarterly${half}</w:t></w:r></w:p>`], 'Intro'));
  const spaces = '<text:s text:c="64"/>'.repeat(350000);
  writeFileSync(join(tree, 'spaces.odt'), odt(`start${spaces}quarterly${spaces}end`));
  // Made on Linux, as the program's users get them from elsewhere.
  makePdfs(join(tree, 'pdf'));
  ({ page, pid, stop } = await startHeldSeekwell());
});

after(async () => {
  await stop?.();
  rmSync(tree, { recursive: true, force: true });
});

test('a "docs" search finds the text inside documents', async () => {
  const hits = async (docs) => {
    const { events } = await runSearch(page, { roots: [winTree], content: 'QUARTERLY report', docs });
    assert.equal(events.at(-1).event, 'done');
    return events.filter((e) => e.event === 'r').flatMap((e) => e.data.map((r) => r.n)).sort();
  };
  assert.deepEqual(await hits(true), ['Report.DOCX', 'notes.txt', 'sums.xlsx']);
  assert.deepEqual(await hits(false), ['notes.txt']);
});

const matches = async (name) => {
  const q = new URLSearchParams({ path: `${winTree}\\${name}`, text: 'quarterly' });
  const res = await fetch(`${page.base}/api/matches?${q}`, { headers: { 'X-Token': page.token } });
  assert.equal(res.status, 200);
  return res.json();
};

test('/api/matches lists the matching lines of a text file and a document', async () => {
  assert.deepEqual(await matches('notes.txt'), { lines: [{ n: 2, t: 'second quarterly report', at: [[7, 9]] }], more: false });
  assert.deepEqual(await matches('Report.DOCX'), { lines: [{ n: 2, t: 'The Quarterly Report is due', at: [[4, 9]] }], more: false });
  assert.deepEqual(await matches('sums.xlsx'), { lines: [{ n: 1, t: 'Data!A1: quarterly report total', at: [[9, 9]] }], more: false });
  assert.deepEqual(await matches('absent.docx'), { error: 'Cannot read this document' });
});

test('/api/matches shows a long paragraph as a short line and holds little memory for it', async () => {
  const dots = '\u2026';
  const shown = (around) => ({ lines: [{ n: 1, t: `${dots}${around.repeat(100)}quarterly${around.repeat(191)}${dots}`, at: [[101, 9]] }], more: false });
  const bound = 200 * 1000 * 1000;
  for (const [name, want, work] of [
    ['long.docx', shown('a'), () => matches('long.docx')],
    ['spaces.odt', shown(' '), () => matches('spaces.odt')],
    ['three at once', [1, 2, 3].map(() => shown(' ')), () => Promise.all([1, 2, 3].map(() => matches('spaces.odt')))],
  ]) {
    let got;
    const growth = await peakMemoryGrowth(pid, async () => { got = await work(); });
    assert.deepEqual(got, want, name);
    assert.ok(growth < bound, `${name}: the peak memory grew by ${growth} bytes`);
  }
});

test('a "docs" search reads PDFs by their text, and /api/matches gives their lines with the page', async () => {
  const { events } = await runSearch(page, { roots: [`${winTree}\\pdf`], content: 'needle', docs: true });
  assert.equal(events.at(-1).event, 'done');
  assert.deepEqual(hitNames(events), readablePdfs);
  const q = new URLSearchParams({ path: `${winTree}\\pdf\\pages.pdf`, text: 'needle' });
  const res = await fetch(`${page.base}/api/matches?${q}`, { headers: { 'X-Token': page.token } });
  assert.deepEqual(await res.json(), {
    lines: [{ n: 2, p: 2, t: 'Page two holds the needle', at: [[19, 6]] }, { n: 5, p: 3, t: 'has a needle too', at: [[6, 6]] }],
    more: false,
  });
});
