// Seekwell.com, the console companion, searching from the command line under Wine.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { root, build, prefix } from './helpers.mjs';

const tree = mkdtempSync(join(tmpdir(), 'sk-wine-cli-'));
// Wine shows the Unix file system as drive Z:.
const winPath = (path) => 'Z:' + path.replaceAll('/', '\\');

before(() => {
  mkdirSync(join(tree, 'docs'));
  writeFileSync(join(tree, 'docs', 'report.pdf'), 'p');
  writeFileSync(join(tree, 'docs', 'notes.txt'), 'a needle');
  writeFileSync(join(tree, 'Zürich 東京.txt'), 'u');
});

function wine(args) {
  return new Promise((resolve) => {
    const proc = spawn(join(root, 'scripts', 'wine'), args, { env: { ...process.env, WINEPREFIX: prefix } });
    let out = '';
    let err = '';
    proc.stdout.on('data', (chunk) => { out += chunk; });
    proc.stderr.on('data', (chunk) => { err += chunk; });
    proc.on('close', (status) => resolve({ status, out: out.replaceAll('\r\n', '\n'), err: err.replaceAll('\r\n', '\n') }));
  });
}
const search = (...args) => wine([join(build, 'Seekwell.com'), 'search', ...args]);

test('Seekwell.com prints the paths found, waits, and says by its status whether anything was found', async () => {
  assert.deepEqual(await search('--name', 'report', winPath(tree)),
    { status: 0, out: `${winPath(join(tree, 'docs', 'report.pdf'))}\n`, err: '' });
  assert.deepEqual(await search('--content', 'NEEDLE', '--count', winPath(tree)), { status: 0, out: '1\n', err: '' });
  assert.deepEqual(await search('--name', 'nothing like it', winPath(tree)), { status: 1, out: '', err: '' });
  assert.deepEqual(await search('--sort', 'sideways', winPath(tree)),
    { status: 2, out: '', err: 'seekwell: --sort takes name, size or modified, not "sideways"\n' });
  const json = await search('--json', '--name', '東京', winPath(tree));
  assert.equal(json.status, 0);
  assert.deepEqual(JSON.parse(json.out), { ...JSON.parse(json.out), n: 'Zürich 東京.txt', d: winPath(tree), s: 1 });
});

test('cmd runs Seekwell.com for "seekwell" and relative folders start from its working folder', async () => {
  const got = await wine(['cmd', '/c', `cd /d ${winPath(tree)} && ${winPath(build)}\\seekwell search --ext txt --count docs`]);
  assert.deepEqual(got, { status: 0, out: '1\n', err: '' });
});
