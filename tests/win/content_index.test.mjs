// The content index of the real Seekwell.exe under Wine: a table of texts
// found in the place with the index of text inside files exactly as a walk
// finds them in a copy of it outside the index, once built and after
// seeded batches of random changes told by Windows' own notices. Wine
// reports changes directly inside a watched folder only, so every change
// is made in the place itself (SK_INDEX_SEED replays one).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  appendFileSync, copyFileSync, cpSync, mkdtempSync, renameSync, rmSync, truncateSync, utimesSync, writeFileSync,
  readdirSync,
} from 'node:fs';
import { basename, join } from 'node:path';
import { docx } from '../api/office.mjs';
import { makePdfs } from '../api/pdf.mjs';
import { generator } from '../api/random_tree.mjs';
import { settledIndex, contentIndexReady } from '../api/settled.mjs';
import { apiCall, apiSearch, prefix, startHeldSeekwell } from './helpers.mjs';

const seed = Number(process.env.SK_INDEX_SEED || Date.now() % 100000);
const random = generator(seed);
const pick = (list) => list[Math.floor(random() * list.length)];
const words = ['the', 'report', 'Ärger', 'Réunion', '日本語', 'zebra', 'line\r\nbreak', 'quetzalcoatl'];
const text = () => Array.from({ length: 1 + Math.floor(random() * 12) }, () => pick(words)).join(' ');

const tree = mkdtempSync(join(prefix, 'drive_c', 'sk-content-'));
const outside = mkdtempSync(join(prefix, 'drive_c', 'sk-content-out-'));
const pdfs = mkdtempSync(join(prefix, 'drive_c', 'sk-content-pdf-'));
const mirror = mkdtempSync(join(prefix, 'drive_c', 'sk-content-copy-'));
const place = `C:\\${basename(tree)}`;
const copy = `C:\\${basename(mirror)}`;
let page;
let stop;
let made = 0;
const call = (route, body) => apiCall(page, route, body);

// A new file of one of the kinds, directly in `folder`, with a time of its own.
function addFile(folder) {
  const kind = random();
  const base = join(folder, `f${++made}`);
  let path;
  if (kind < 0.15) copyFileSync(join(pdfs, 'ligature.pdf'), path = `${base}.pdf`);
  else if (kind < 0.3) writeFileSync(path = `${base}.docx`, docx([text().replace(/[\r\n]/g, ' ')]));
  else writeFileSync(path = `${base}.txt`, text());
  const t = new Date(Date.UTC(2020, 0, 1) + Math.floor(random() * 4 * 365 * 86400000));
  utimesSync(path, t, t);
  return path;
}

function change() {
  const files = readdirSync(tree).map((n) => join(tree, n));
  const file = files.length ? pick(files) : null;
  const ops = [
    ['create', () => addFile(tree)],
    ['rewrite', () => file?.endsWith('.txt') && writeFileSync(file, text())],
    ['append', () => file?.endsWith('.txt') && appendFileSync(file, ` ${text()}`)],
    ['truncate', () => file && truncateSync(file, Math.floor(random() * 8))],
    ['rename', () => file && renameSync(file, join(tree, `r${++made}${file.slice(file.lastIndexOf('.'))}`))],
    ['delete', () => file && rmSync(file)],
    ['move out', () => file && renameSync(file, join(outside, basename(file)))],
    ['move in', () => {
      const path = addFile(outside);
      renameSync(path, join(tree, basename(path)));
    }],
  ];
  const [what, run] = pick(ops);
  run();
  return what;
}

before(async () => {
  makePdfs(pdfs);
  for (let i = 0; i < 12; i++) addFile(tree);
  writeFileSync(join(tree, 'long.txt'), `${'x'.repeat(256 * 1024 - 5)}boundaryword`);
  process.env.SK_TEST_INDEX = place;
  ({ page, stop } = await startHeldSeekwell());
  await call('/api/index', '{"content":true}');
});

after(async () => {
  await stop?.();
  for (const folder of [tree, outside, pdfs, mirror]) rmSync(folder, { recursive: true, force: true });
});

async function settled() {
  return settledIndex(() => call('/api/index'), {
    ready: contentIndexReady, mark: (s) => [s.updated, s.content.files],
    failure: `the index never settled (seed ${seed})`, polls: 900,
  });
}

const all = { subfolders: true, hidden: true };
// [name, criteria, whether the index narrows it]
const table = [
  ['rare word', { ...all, content: 'quetzalcoatl' }, true],
  ['common word', { ...all, content: 'the' }, true],
  ['accents kept', { ...all, content: 'ÄRGER' }, true],
  ['accents ignored', { ...all, content: 'reunion', accents: false }, true],
  ['CJK', { ...all, content: '日本' }, true],
  ['across a line end', { ...all, content: 'line\nbreak' }, false],
  ['across two reads', { ...all, content: 'boundaryword' }, true],
  ['in a document', { ...all, content: 'ärger', docs: true }, true],
  ['shorter than a gram', { ...all, content: 'ze' }, false],
];

// A hit as comparable between the place and its copy: its folder below
// the root, and no times (a copy's creation time is its own, and its
// modification time may be a millisecond off).
const relative = (hits, root) => hits.map((line) => {
  const { c, m, d, ...rest } = JSON.parse(line);
  return JSON.stringify({ ...rest, d: d.slice(root.length) });
}).sort();

// Each row in the place, from the content index, and in a fresh copy of
// the place, by a walk.
async function compare(what) {
  await settled();
  rmSync(mirror, { recursive: true, force: true });
  cpSync(tree, mirror, { recursive: true, preserveTimestamps: true });
  for (const [name, criteria, narrows] of table) {
    const indexed = await apiSearch(page, { ...criteria, roots: [place] });
    const walked = await apiSearch(page, { ...criteria, roots: [copy] });
    const label = `${name} ${what} (seed ${seed})`;
    assert.equal(indexed.done.contentIndexed, narrows || undefined, `${label}: contentIndexed`);
    assert.equal(walked.done.indexed, undefined, label);
    assert.deepEqual(relative(indexed.hits, place), relative(walked.hits, copy), label);
  }
}

test('once built, every text is found with the content index as without it', async () => {
  await compare('once built');
});

test('after batches of random changes inside the place, every text is still found as without it', async () => {
  for (let batch = 0; batch < 3; batch++) {
    const done = [];
    for (let i = 0; i < 8; i++) done.push(change());
    await compare(`after batch ${batch}: ${done.join(', ')}`);
  }
});
