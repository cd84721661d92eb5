// Content search inside office documents ("docs") and the list of matches
// in a file, by the real Seekwell.exe under Wine with Windows paths.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { prefix, startHeldSeekwell } from './helpers.mjs';
import { runSearch } from '../api/helpers.mjs';
import { docx, xlsx } from '../api/office.mjs';

const tree = mkdtempSync(join(prefix, 'drive_c', 'sk-docs-'));
const winTree = `C:\\${basename(tree)}`;
let page;
let stop;

before(async () => {
  writeFileSync(join(tree, 'Report.DOCX'), docx(['Intro', 'The Quarterly Report is due']));
  writeFileSync(join(tree, 'sums.xlsx'), xlsx(['quarterly report total']));
  writeFileSync(join(tree, 'other.docx'), docx(['nothing to see']));
  writeFileSync(join(tree, 'notes.txt'), 'first\nsecond quarterly report\n');
  ({ page, stop } = await startHeldSeekwell());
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

test('/api/matches lists the matching lines of a text file and a document', async () => {
  const matches = async (name) => {
    const q = new URLSearchParams({ path: `${winTree}\\${name}`, text: 'quarterly' });
    const res = await fetch(`${page.base}/api/matches?${q}`, { headers: { 'X-Token': page.token } });
    assert.equal(res.status, 200);
    return res.json();
  };
  assert.deepEqual(await matches('notes.txt'), { lines: [{ n: 2, t: 'second quarterly report', at: [[7, 9]] }], more: false });
  assert.deepEqual(await matches('Report.DOCX'), { lines: [{ n: 2, t: 'The Quarterly Report is due', at: [[4, 9]] }], more: false });
  assert.deepEqual(await matches('sums.xlsx'), { lines: [{ n: 1, t: 'Data!A1: quarterly report total', at: [[9, 9]] }], more: false });
  assert.deepEqual(await matches('absent.docx'), { error: 'Cannot read this document' });
});
