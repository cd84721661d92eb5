// Names that are not valid UTF-8: a search record carries their bytes, and
// every service that takes a path takes those bytes too, so that a hit can
// always be opened.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, scratchDir, privateEnv, request, runSearch, openStream, unpackedHits } from './helpers.mjs';

const tree = scratchDir('sk-names-');
const bytes = (...parts) => Buffer.concat(parts.map((p) => Buffer.from(p)));
const b64 = (buffer) => buffer.toString('base64');
// A name with byte 0xFF, a folder with byte 0xFE and a file in it, and a
// name with an escape character, which is valid UTF-8 and needs nothing.
const badName = bytes('bad', [0xff], '.txt');
const badDir = bytes('dir', [0xfe]);
const inBadDir = bytes('inner.txt');
const escName = bytes('esc\u001b[31m.txt');
const record = join(tree, 'opened.jsonl');
// The bytes of a path below the tree.
const pathOf = (...names) => Buffer.concat([Buffer.from(tree), ...names.flatMap((n) => [Buffer.from('/'), n])]);
let app;
let alive;

before(async () => {
  writeFileSync(pathOf(badName), 'the needle in a bad name');
  mkdirSync(pathOf(badDir));
  writeFileSync(pathOf(badDir, inBadDir), 'inner needle');
  writeFileSync(pathOf(escName), 'escaped');
  // An xdg-open that records the bytes of its arguments, which its own
  // argv would give as text.
  const bin = join(tree, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), `#!${process.execPath}
const args = require('node:fs').readFileSync('/proc/self/cmdline').toString('base64');
require('node:fs').appendFileSync(${JSON.stringify(record)}, args + '\\n');
`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  app = await startApp({ env: privateEnv(scratchDir(), { PATH: `${bin}:${process.env.PATH}` }) });
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

test('a name or folder that is not UTF-8 comes again as its bytes, in plain and packed records alike', async () => {
  const criteria = { roots: [tree], name: '.txt', subfolders: true };
  const plain = await runSearch(app, criteria);
  const packed = await runSearch(app, criteria, { params: '&packed=1' });
  const byName = (hits) => hits.map(({ n, d, n64, d64 }) => ({ n, d, n64, d64 })).sort((a, b) => (a.n < b.n ? -1 : 1));
  const want = [
    { n: 'bad\ufffd.txt', d: tree, n64: b64(badName), d64: undefined },
    { n: 'esc\u001b[31m.txt', d: tree, n64: undefined, d64: undefined },
    { n: 'inner.txt', d: `${tree}/dir\ufffd`, n64: undefined, d64: b64(pathOf(badDir)) },
  ];
  const batches = (result) => result.events.filter((e) => e.event === 'r').map((e) => e.data);
  assert.deepEqual(byName(batches(plain).flat()), want);
  assert.deepEqual(byName(unpackedHits(batches(packed))), want);
});

test('every service that takes a path takes its bytes as path64, and refuses a path64 that is not base64', async () => {
  const get = (route, path, extra = '') =>
    request(`${app.base}${route}?t=${app.token}&path64=${encodeURIComponent(b64(path))}${extra}`);
  const file = await get('/api/file', pathOf(badName));
  assert.deepEqual([file.status, file.body.toString()], [200, 'the needle in a bad name']);
  const inner = await get('/api/file', pathOf(badDir, inBadDir));
  assert.deepEqual([inner.status, inner.body.toString()], [200, 'inner needle']);
  const peek = JSON.parse((await get('/api/peek', pathOf(badName))).body);
  assert.deepEqual(peek, { kind: 'text', text: 'the needle in a bad name', truncated: false });
  const matches = JSON.parse((await get('/api/matches', pathOf(badDir, inBadDir), '&text=needle')).body);
  assert.deepEqual(matches, { lines: [{ at: [[6, 6]], n: 1, t: 'inner needle' }], more: false });
  // path64 wins over path; the text form still works as it did.
  const both = await request(`${app.base}/api/file?t=${app.token}&path=${encodeURIComponent(join(tree, 'esc\u001b[31m.txt'))}` +
    `&path64=${encodeURIComponent(b64(pathOf(badName)))}`);
  assert.equal(both.body.toString(), 'the needle in a bad name');
  const text = await request(`${app.base}/api/file?t=${app.token}&path=${encodeURIComponent(join(tree, 'esc\u001b[31m.txt'))}`);
  assert.equal(text.body.toString(), 'escaped');

  const listing = JSON.parse((await get('/api/ls', Buffer.from(tree))).body);
  assert.deepEqual(listing, { dirs: ['bin', 'dir\ufffd'], dirs64: [[1, b64(badDir)]], parent: join(tree, '..'), path: tree });
  const inside = JSON.parse((await get('/api/ls', pathOf(badDir))).body);
  assert.deepEqual(inside, { dirs: [], parent: tree, path: `${tree}/dir\ufffd`, path64: b64(pathOf(badDir)) });

  const open = await request(`${app.base}/api/open?t=${app.token}`,
    { method: 'POST', body: JSON.stringify({ path64: b64(pathOf(badName)), mode: 'file' }) });
  assert.deepEqual([open.status, open.body.toString()], [200, '{"ok":true}\n']);
  const deadline = Date.now() + 10000;
  let opened = [];
  while (opened.length === 0 && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 25));
    try { opened = readFileSync(record, 'utf8').split('\n').filter(Boolean); } catch { /* not yet */ }
  }
  const argv = Buffer.from(opened[0], 'base64');
  assert.ok(argv.includes(Buffer.concat([pathOf(badName), Buffer.from([0])])), 'xdg-open is given the bytes');

  // Bytes with a NUL would name a shorter path at the system's calls.
  const cut = Buffer.concat([pathOf(badName), Buffer.from('\0.txt')]);
  assert.equal((await get('/api/file', cut)).status, 404);
  assert.deepEqual(JSON.parse((await get('/api/peek', cut)).body), { error: 'Cannot open this file', kind: 'error' });
  assert.deepEqual(JSON.parse((await get('/api/matches', cut, '&text=needle')).body), { error: 'Cannot open this file' });

  for (const bad of ['not base64', 'Zg', 'Zm9v\n', '%FF']) {
    for (const route of ['/api/file', '/api/peek', '/api/matches', '/api/ls']) {
      const res = await request(`${app.base}${route}?t=${app.token}&path64=${encodeURIComponent(bad)}&text=x`);
      assert.deepEqual([res.status, res.body.toString()], [400, 'path64 is not base64\n'], `${route} ${bad}`);
    }
    const res = await request(`${app.base}/api/open?t=${app.token}`, { method: 'POST', body: JSON.stringify({ path64: bad }) });
    assert.equal(res.status, 400, `/api/open ${bad}`);
  }
});
