// The quick index of the real Seekwell.exe under Wine: a place answered
// from the index exactly as a walk answers it, before and after changes.
// Wine reports changes directly inside a watched folder only, so every
// change here is made in the place itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { apiCall, apiSearch, build, prefix, runWine, startHeldSeekwell, winPath } from './helpers.mjs';
import { settledIndex, quickIndexReady } from '../api/settled.mjs';

const tree = mkdtempSync(join(prefix, 'drive_c', 'sk-index-'));
const place = `C:\\${basename(tree)}`;
let page;
let stop;
const call = (route, body) => apiCall(page, route, body);
const search = (criteria) => apiSearch(page, criteria);

before(async () => {
  for (const folder of ['docs', 'docs\\deep', 'Photos']) mkdirSync(join(tree, ...folder.split('\\')));
  for (const [name, text] of [['a.txt', 'needle'], ['B.md', ''], ['docs/report.txt', 'x'.repeat(3000)],
    ['docs/deep/c.bin', 'needle'], ['Photos/p.jpg', 'jpeg']])
    writeFileSync(join(tree, ...name.split('/')), text);
  process.env.SK_TEST_INDEX = place;
  ({ page, stop } = await startHeldSeekwell());
});

after(async () => {
  await stop?.();
  rmSync(tree, { recursive: true, force: true });
});

async function settled() {
  return settledIndex(() => call('/api/index'), {
    ready: quickIndexReady, mark: (s) => s.updated, failure: 'the index never settled',
  });
}

const all = { roots: [place], subfolders: true, folders: true, hidden: true };
const table = [
  ['everything', all],
  ['root spelled in other case', { ...all, roots: [place.toUpperCase()] }],
  ['name', { ...all, name: 'report' }],
  ['extensions', { ...all, exts: ['.txt'] }],
  ['sizes', { ...all, minSize: 1, maxSize: 100 }],
  ['no sub-folders', { ...all, subfolders: false }],
  ['inner root', { ...all, roots: [`${place}\\docs`] }],
  ['content', { ...all, content: 'needle' }],
];

// Each row from the index, then the same rows with the index off.
async function compare(what) {
  await settled();
  const indexed = [];
  for (const [, criteria] of table) indexed.push(await search(criteria));
  await call('/api/index', '{"roots":[]}');
  for (let i = 0; i < table.length; i++) {
    const walked = await search(table[i][1]);
    const label = `${table[i][0]} ${what}`;
    assert.equal(indexed[i].done.indexed, true, `${label}: not from the index`);
    assert.equal(walked.done.indexed, undefined, label);
    assert.deepEqual(indexed[i].hits, walked.hits, label);
  }
  await call('/api/index', JSON.stringify({ roots: [place] }));
}

test('a place is answered from the index as the walk answers it', async () => {
  const status = await call('/api/index');
  assert.deepEqual(status.roots, [place]);
  // The whole computer, not chosen here, would be the fixed drives: C: at least.
  assert.equal(status.wholeComputer, false);
  assert.ok(status.computer.includes('C:\\'), JSON.stringify(status.computer));
  await compare('once built');
});

test('changes made directly inside the place are in the index', async () => {
  await settled();
  writeFileSync(join(tree, 'new report.txt'), 'needle here');
  appendFileSync(join(tree, 'B.md'), 'grown');
  renameSync(join(tree, 'a.txt'), join(tree, 'renamed.txt'));
  utimesSync(join(tree, 'renamed.txt'), new Date(Date.UTC(2021, 5, 1)), new Date(Date.UTC(2021, 5, 1)));
  mkdirSync(join(tree, 'made'));
  rmSync(join(tree, 'Photos'), { recursive: true });
  await compare('after changes');
});

test('Seekwell.com beside the program answers from its index as a walk answers', async () => {
  await settled();
  const com = winPath(join(build, 'Seekwell.com'));
  for (const args of [['--hidden', '--folders', '--json'], ['--name', 'report'], ['--content', 'needle']]) {
    const indexed = await runWine([com, 'search', ...args, place]);
    // Another configuration folder: no program keeps an index for it.
    const walked = await runWine(['cmd', '/c', `set AppData=C:\\elsewhere&& ${com} search ${args.join(' ')} ${place}`]);
    const sorted = ({ status, out, err }) => ({ status, lines: out.split('\n').filter(Boolean).sort(), err });
    assert.deepEqual(sorted(indexed), sorted(walked), args.join(' '));
    assert.equal(indexed.status, 0, args.join(' '));
  }
});
