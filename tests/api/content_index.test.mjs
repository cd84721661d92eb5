// The content index against the walk: two programs over the same generated
// tree of texts, binary files and documents, one with the quick index and
// its index of text inside files, one with the index off, must find the
// same files for every text of a table, after building and after every
// batch of random changes. The seed is printed with every failure
// (SK_INDEX_SEED replays one).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  mkdirSync, writeFileSync, appendFileSync, truncateSync, renameSync, utimesSync, copyFileSync, existsSync,
  readFileSync,
} from 'node:fs';
import { join, basename } from 'node:path';
import { request, scratchDir, runSearch } from './helpers.mjs';
import { start, indexStatus } from './index_apps.mjs';
import { settledIndex, contentIndexReady } from './settled.mjs';
import { docx } from './office.mjs';
import { makePdfs } from './pdf.mjs';
import { generator, Tree } from './random_tree.mjs';

const seed = Number(process.env.SK_INDEX_SEED || Date.now() % 100000);
const kRead = 256 * 1024;  // what the walk reads at a time

// Words of the texts: common ones, a rare one, letters with accents (one
// decomposed), CJK, a tab; and what breaks runs: line ends, NUL.
const common = ['the', 'and', 'report', 'Quarterly', 'needle', 'zebra', 'Ärger', 'Réunion', 'Re\u0301union',
  '日本語', 'tab\there', 'line\r\nbreak', 'ÉCOLE'];

class TextTree extends Tree {
  constructor(root, outside, random, pdfs) {
    super(root, random);
    this.outside = outside;
    this.pdfs = pdfs;
  }
  words(count) {
    const out = [];
    for (let i = 0; i < count; i++) out.push(this.random() < 0.04 ? 'quetzalcoatl' : this.pick(common));
    return out;
  }
  text() { return this.words(1 + Math.floor(this.random() * 40)).join(this.pick([' ', '\n', ' '])); }
  binary() {
    const bytes = Buffer.alloc(Math.floor(this.random() * 4000));
    for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(this.random() * 256);
    // Text among the noise still counts.
    return Buffer.concat([bytes, Buffer.from(`\0${this.pick(common)}\xff`, 'latin1'), bytes.subarray(0, 100)]);
  }
  // A file of one of the kinds, its times set as a copy's would be; its path.
  addFile(folder) {
    const kind = this.random();
    const base = join(folder, this.folderName());
    let path;
    if (kind < 0.1) {
      copyFileSync(join(this.pdfs, this.pick(['pages.pdf', 'ligature.pdf', 'locked.pdf'])), path = `${base}.pdf`);
    } else if (kind < 0.2) {
      writeFileSync(path = `${base}.docx`, this.document());
    } else if (kind < 0.3) {
      writeFileSync(path = `${base}.bin`, this.binary());
    } else {
      writeFileSync(path = `${base}${this.pick(['.txt', '.md', ''])}`, this.text());
    }
    this.stamp(path);
    return path;
  }
  document() { return docx(this.words(6).map((w) => w.replace(/[\r\n\t]/g, ' '))); }
  stamp(path) {
    const t = this.time();
    utimesSync(path, t, t);
  }
  changes(at) {
    const { file, folder } = at;
    const text = file && !/\.(pdf|docx)$/.test(file);
    return [
      ...super.changes(at),
      ['rewrite file', () => text && (writeFileSync(file, this.text()), this.stamp(file))],
      ['append text', () => text && appendFileSync(file, ` ${this.words(3).join(' ')}`)],
      ['truncate file', () => file && truncateSync(file, Math.floor(this.random() * 20))],
      ['rewrite document', () => file?.endsWith('.docx') && writeFileSync(file, this.document())],
      ['move file out of the place', () => file && renameSync(file, join(this.outside, basename(file)))],
      ['move a file into the place', () => {
        const path = this.addFile(this.outside);
        renameSync(path, join(folder, basename(path)));
      }],
    ];
  }
}

async function setContent(app, body) {
  return request(`${app.base}/api/index?t=${app.token}`, { method: 'POST', body: JSON.stringify(body) });
}

// Waits until the index and its content part have taken every change.
async function settled(app) {
  return settledIndex(() => indexStatus(app), {
    ready: contentIndexReady, mark: (s) => [s.updated, s.content.files],
    failure: `the content index never settled (seed ${seed})`, polls: 1200,
  });
}

// [name, criteria, whether the index can narrow it]
function table(root) {
  const all = { roots: [root], subfolders: true, folders: false, hidden: true };
  return [
    ['rare word', { ...all, content: 'quetzalcoatl' }, true],
    ['common word', { ...all, content: 'the' }, true],
    ['two words', { ...all, content: 'the report' }, true],
    ['shorter than a gram', { ...all, content: 'ne' }, false],
    ['case', { ...all, content: 'QUARTERLY' }, true],
    ['accents kept', { ...all, content: 'ärger' }, true],
    ['accents kept, decomposed', { ...all, content: 'Re\u0301union' }, true],
    ['accents ignored', { ...all, content: 'REUNION', accents: false }, true],
    ['accents ignored, capital', { ...all, content: 'ecole', accents: false }, true],
    ['CJK', { ...all, content: '日本' }, true],
    ['tab inside', { ...all, content: 'tab\there' }, true],
    ['across a line end', { ...all, content: 'line\nbreak' }, false],
    ['across two reads', { ...all, content: 'boundaryword' }, true],
    ['in a document', { ...all, content: 'needle', docs: true }, true],
    ['in a document, accents ignored', { ...all, content: 'ARGER', docs: true, accents: false }, true],
    ['document bytes without docs', { ...all, content: 'word/document', exts: ['.docx'] }, true],
    ['with other criteria', { ...all, content: 'zebra', exts: ['.txt'], minSize: 10 }, true],
  ];
}

function hitsOf(result) {
  return result.events.filter((e) => e.event === 'r').flatMap((e) => e.data).map((h) => JSON.stringify(h)).sort();
}

function done(result) {
  return result.events.find((e) => e.event === 'done')?.data;
}

async function compare(indexed, walked, root, what) {
  for (const [name, criteria, narrows] of table(root)) {
    const [a, b] = await Promise.all([runSearch(indexed, criteria), runSearch(walked, criteria)]);
    const label = `${name} after ${what} (seed ${seed})`;
    assert.equal(done(a)?.indexed, true, `${label}: not from the index`);
    assert.equal(done(a)?.contentIndexed, narrows || undefined, `${label}: contentIndexed`);
    assert.equal(done(b)?.contentIndexed, undefined, label);
    assert.deepEqual(hitsOf(a), hitsOf(b), label);
  }
}

let place;
let outside;
let pdfs;
let indexed;
let walked;
before(async () => {
  const top = scratchDir('sk-content-');
  place = join(top, 'place');
  outside = join(top, 'outside');
  pdfs = join(top, 'pdfs');
  for (const folder of [place, outside, pdfs]) mkdirSync(folder);
  makePdfs(pdfs);
  const tree = new TextTree(place, outside, generator(seed), pdfs);
  for (let i = 0; i < 5; i++) tree.addFolder(place, 2);
  for (let i = 0; i < 8; i++) tree.addFile(place);
  // A match that the walk finds only across two of its reads.
  writeFileSync(join(place, 'long.txt'), `${'x'.repeat(kRead - 5)}boundaryword${'y'.repeat(1000)}`);
  [indexed, walked] = await Promise.all([start(scratchDir(), place), start(scratchDir(), 'off')]);
});

test('the setting: off at first, turned on alone, refused unless true or false, kept with the places', async () => {
  const first = await indexStatus(indexed);
  assert.equal(first.content.state, 'off');
  assert.equal((await setContent(indexed, { content: 'yes' })).status, 400);
  const on = await setContent(indexed, { content: true });
  assert.equal(on.status, 200, on.body);
  assert.deepEqual(JSON.parse(on.body).roots, [place], 'the places stay');
  assert.notEqual(JSON.parse(on.body).content.state, 'off');
  const kept = JSON.parse(readFileSync(join(indexed.home, 'config', 'TarnwickSeekwell', 'index-places.json'), 'utf8'));
  assert.deepEqual(kept, { roots: [place], content: true });
  // Places set again without a word of it keep it on.
  assert.equal((await setContent(indexed, { roots: [place] })).status, 200);
  const status = await settled(indexed);
  assert.ok(status.content.files > 20, JSON.stringify(status.content));
  assert.ok(status.content.textBytes > kRead, JSON.stringify(status.content));
  // Saved once the changes have settled for a moment.
  const file = join(indexed.home, 'config', 'TarnwickSeekwell', 'index-content.bin');
  for (let i = 0; i < 100 && !existsSync(file); i++) await new Promise((r) => setTimeout(r, 100));
  assert.ok(existsSync(file), 'saved');
});

test('after building, every text is found as the walk finds it', async () => {
  await settled(indexed);
  await compare(indexed, walked, place, 'building');
});

test('after each batch of random changes, every text is still found as the walk finds it', async () => {
  const tree = new TextTree(place, outside, generator(seed + 1), pdfs);
  for (let batch = 0; batch < 5; batch++) {
    const made = [];
    for (let i = 0; i < 12; i++) made.push(tree.change());
    await settled(indexed);
    await compare(indexed, walked, place, `batch ${batch}: ${made.join(', ')}`);
  }
});

test('a change is reflected soon after its notice', async () => {
  await settled(indexed);
  const path = join(place, `fresh-${seed}.txt`);
  writeFileSync(path, 'a freshly written aardvark');
  const criteria = { roots: [place], subfolders: true, hidden: true, content: 'aardvark' };
  // A generous time-out, not a measure of speed: bench/ times how soon.
  const deadline = Date.now() + 30000;
  for (;;) {
    const status = await indexStatus(indexed);
    if (status.content.state === 'ready' && status.content.pending === 0 && status.pending === 0) {
      const found = hitsOf(await runSearch(indexed, criteria));
      if (found.length === 1) break;
    }
    assert.ok(Date.now() < deadline, 'not in the content index after 30 s');
    await new Promise((r) => setTimeout(r, 20));
  }
  // Every search finds it, whatever the index holds meanwhile.
  assert.equal(hitsOf(await runSearch(walked, criteria)).length, 1);
});

test('turned off: the content index and its file go, and searches read every file as before', async () => {
  const file = join(indexed.home, 'config', 'TarnwickSeekwell', 'index-content.bin');
  assert.equal((await setContent(indexed, { content: false })).status, 200);
  for (let i = 0; i < 100 && existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(!existsSync(file), 'the file is removed');
  const criteria = table(place)[0][1];
  const [a, b] = await Promise.all([runSearch(indexed, criteria), runSearch(walked, criteria)]);
  assert.equal(done(a).contentIndexed, undefined);
  assert.deepEqual(hitsOf(a), hitsOf(b));
});

test('kept across runs; a damaged content file is rebuilt, never trusted', async () => {
  const home = scratchDir();
  const first = await start(home, place);
  assert.equal((await setContent(first, { content: true })).status, 200);
  await settled(first);
  const file = join(home, 'config', 'TarnwickSeekwell', 'index-content.bin');
  first.alive.close();
  await first.exited;
  assert.ok(existsSync(file), 'saved at exit');
  // Its bytes turned over: what it says can no longer be believed.
  const bytes = readFileSync(file);
  for (let i = 16; i < bytes.length; i += 7) bytes[i] ^= 0x5a;
  writeFileSync(file, bytes);
  // SK_TEST_INDEX names the place; the setting comes from the kept file.
  const second = await start(home, place);
  await settled(second);
  assert.equal((await indexStatus(second)).content.state, 'ready');
  await compare(second, walked, place, 'a damaged file');
});
