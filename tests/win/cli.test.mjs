// Seekwell.com, the console companion, searching from the command line under Wine.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build, prefix, root, runWine, winPath } from './helpers.mjs';

const tree = mkdtempSync(join(tmpdir(), 'sk-wine-cli-'));

before(() => {
  mkdirSync(join(tree, 'docs'));
  writeFileSync(join(tree, 'docs', 'report.pdf'), 'p');
  writeFileSync(join(tree, 'docs', 'notes.txt'), 'a needle');
  writeFileSync(join(tree, 'Zürich 東京.txt'), 'u');
});

const search = (...args) => runWine([join(build, 'Seekwell.com'), 'search', ...args]);

test('Seekwell.com prints the paths found, waits, and says by its status whether anything was found', async () => {
  assert.deepEqual(await search('--name', 'report', winPath(tree)),
    { status: 0, out: `${winPath(join(tree, 'docs', 'report.pdf'))}\n`, err: '' });
  assert.deepEqual(await search('--content', 'NEEDLE', '--count', winPath(tree)), { status: 0, out: '1\n', err: '' });
  const found = await search('--json', '--content', 'NEEDLE', winPath(tree));
  assert.deepEqual((({ n, l }) => ({ n, l }))(JSON.parse(found.out)), { n: 'notes.txt', l: 'a needle' }, 'with its line');
  assert.deepEqual(await search('--name', 'nothing like it', winPath(tree)), { status: 1, out: '', err: '' });
  assert.deepEqual(await search('--sort', 'sideways', winPath(tree)),
    { status: 2, out: '', err: 'seekwell: --sort takes name, size or modified, not "sideways"\n' });
  assert.deepEqual(await search('--print0', '--name', 'report', winPath(tree)),
    { status: 0, out: `${winPath(join(tree, 'docs', 'report.pdf'))}\0`, err: '' });
  const json = await search('--json', '--name', '東京', winPath(tree));
  assert.equal(json.status, 0);
  assert.deepEqual(JSON.parse(json.out), { ...JSON.parse(json.out), n: 'Zürich 東京.txt', d: winPath(tree), s: 1 });
});

test('cmd runs Seekwell.com for "seekwell" and relative folders start from its working folder', async () => {
  const got = await runWine(['cmd', '/c', `cd /d ${winPath(tree)} && ${winPath(build)}\\seekwell search --ext txt --count docs`]);
  assert.deepEqual(got, { status: 0, out: '1\n', err: '' });
});

test('Seekwell.com says when its output cannot be written, and ends quietly when its reader stops reading', () => {
  const wine = join(root, 'scripts', 'wine');
  const env = { ...process.env, WINEPREFIX: prefix };
  const full = openSync('/dev/full', 'w');
  const got = spawnSync(wine, [join(build, 'Seekwell.com'), 'search', winPath(tree)], { env, stdio: ['ignore', full, 'pipe'] });
  closeSync(full);
  // The reason is the system's own words (Wine's, here).
  assert.equal(got.status, 2);
  assert.match(got.stderr.toString(), /^seekwell: standard output: \S.*\n$/);
  // More lines than a pipe holds, so that writing goes on after head has gone.
  const many = mkdtempSync(join(tmpdir(), 'sk-wine-many-'));
  for (let i = 0; i < 3000; i++) writeFileSync(join(many, `file-${i}.txt`), '');
  const head = spawnSync('bash', ['-c', '"$0" "$1" search "$2" | head -1; exit "${PIPESTATUS[0]}"',
    wine, join(build, 'Seekwell.com'), winPath(many)], { env, timeout: 120000 });
  assert.deepEqual([head.status, head.stderr.toString(), head.stdout.toString().split('\n').length], [0, '', 2]);
});
