import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdirSync, writeFileSync, readFileSync, existsSync, openSync, ftruncateSync, closeSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream, privateEnv, runSearch, unpackedHits } from './helpers.mjs';
import { docx } from './office.mjs';

let app;
let alive;
const tree = scratchDir('sk-search-');

// A large file that costs no disk: holes read back as zeros.
function sparse(path, size, tail = '') {
  const fd = openSync(path, 'w');
  ftruncateSync(fd, size - tail.length);
  if (tail) writeSync(fd, tail, size - tail.length);
  closeSync(fd);
}

before(async () => {
  mkdirSync(join(tree, 'many'));
  for (let i = 0; i < 1234; i++) writeFileSync(join(tree, 'many', `file${i}.txt`), 'x');
  mkdirSync(join(tree, 'names'));
  for (const name of ['100% done.txt', 'a+b.txt', 'plain.txt']) writeFileSync(join(tree, 'names', name), 'x');
  mkdirSync(join(tree, 'dups'));
  writeFileSync(join(tree, 'dups', 'a1.bin'), 'same content here');
  writeFileSync(join(tree, 'dups', 'a2.bin'), 'same content here');
  writeFileSync(join(tree, 'dups', 'decoy.bin'), 'other content her');
  writeFileSync(join(tree, 'dups', 'big1.bin'), 'B'.repeat(5000));
  writeFileSync(join(tree, 'dups', 'big2.bin'), 'B'.repeat(5000));
  mkdirSync(join(tree, 'lines'));
  writeFileSync(join(tree, 'lines', 'crlf.txt'), 'first\r\nSay Needle, then needle\r\nneedle again\r\n');
  writeFileSync(join(tree, 'lines', 'long.txt'), `top\n${'x'.repeat(1000)}NEEDLE${'y'.repeat(1000)}\n`);
  writeFileSync(join(tree, 'lines', 'bad.txt'), Buffer.from('one\nbad \xff needle \xc3\n', 'latin1'));
  writeFileSync(join(tree, 'lines', 'notes.docx'), docx(['Intro', 'The needle is <here>']));
  writeFileSync(join(tree, 'lines', 'none.txt'), 'nothing to find');
  mkdirSync(join(tree, 'repeats'));
  for (let i = 0; i < 700; i++) writeFileSync(join(tree, 'repeats', `r${i}.txt`), `top\n#include "needle-${i % 3}.h"\n`);
  mkdirSync(join(tree, 'slow'));
  // Enough that a content search of them outlasts its first progress tick
  // however fast idle walkers read them in pieces (8 GB took 0.11 s).
  for (let i = 0; i < 400; i++) sparse(join(tree, 'slow', `zeros${i}.bin`), 200 * 1024 * 1024);
  // Export shows its file through the desktop's tools; here they do nothing.
  const tools = scratchDir('sk-search-bin-');
  for (const name of ['xdg-open', 'dbus-send']) writeFileSync(join(tools, name), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  app = await startApp({ env: privateEnv(scratchDir(), { PATH: `${tools}:${process.env.PATH}` }) });
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

// Runs one search to its end; the events in order and the raw text.
const search = (criteria, options) => runSearch(app, criteria, options);

const names = (events) => events.filter((e) => e.event === 'r').flatMap((e) => e.data.map((r) => r.n));

test('"accents": false finds names and contents whatever their accents; a request without the key is unchanged', async () => {
  const dir = join(tree, 'accents');
  mkdirSync(dir);
  writeFileSync(join(dir, 'Réunion.txt'), 'Cours de JÓGA');
  writeFileSync(join(dir, 'Re\u0301union decomposed.txt'), 'plain');
  writeFileSync(join(dir, 'reunion plain.txt'), 'Jo\u0301ga, decomposed');
  writeFileSync(join(dir, 'other.txt'), 'joga');
  const found = async (criteria) => names((await search({ roots: [dir], ...criteria })).events).sort();
  const rows = [
    ['old client: accents count', { name: 'reunion' }, ['reunion plain.txt']],
    ['accents true: the same', { name: 'reunion', accents: true }, ['reunion plain.txt']],
    ['accents ignored', { name: 'REUNION', accents: false }, ['Re\u0301union decomposed.txt', 'Réunion.txt', 'reunion plain.txt']],
    ['accented name typed', { name: 'réunion', accents: false }, ['Re\u0301union decomposed.txt', 'Réunion.txt', 'reunion plain.txt']],
    ['old client: content exact', { content: 'jóga' }, ['Réunion.txt']],
    ['content without accents', { content: 'JOGA', accents: false }, ['Réunion.txt', 'other.txt', 'reunion plain.txt']],
  ];
  for (const [label, criteria, want] of rows) assert.deepEqual(await found(criteria), want, label);
  for (const bad of ['false', 0, null]) {
    const q = encodeURIComponent(JSON.stringify({ roots: [dir], accents: bad }));
    assert.equal((await request(`${app.base}/api/search?t=${app.token}&q=${q}`)).status, 400, JSON.stringify(bad));
  }
});

// The first batch is a window's rows, sent without waiting for a whole one.
test('hits stream in batches of at most 500, the first of at most 100, then one done with its five keys', async () => {
  const { status, headers, raw, events } = await search({ roots: [join(tree, 'many')] });
  assert.equal(status, 200);
  assert.equal(headers['content-type'], 'text/event-stream');
  assert.match(raw, /^(event: [a-z]+\ndata: [^\n]*\n\n)+$/);
  const batches = events.filter((e) => e.event === 'r').map((e) => e.data.length);
  assert.ok(batches.every((n) => n > 0 && n <= 500), `batches ${batches}`);
  assert.ok(batches[0] <= 100, `batches ${batches}`);
  assert.equal(names(events).length, 1234);
  for (const e of events.filter((e) => e.event === 'p')) assert.equal(e.data.phase, 'scan');
  const done = events.at(-1);
  assert.equal(done.event, 'done');
  assert.match(done.text, /^\{"count":1234,"limit":false,"ms":\d+,"scanned":1234,"stopped":false\}$/);
  const first = events.find((e) => e.event === 'r').text;
  assert.match(first, /^\[\{"n":"file\d+\.txt","d":"[^"]+","s":1,"m":\d+,"c":\d+\}/);
});

test('folders that cannot be read are counted in done, the first 100 listed with their reasons', async () => {
  const missing = Array.from({ length: 150 }, (_, i) => join(tree, 'missing', `m${String(i).padStart(3, '0')}`));
  const { events } = await search({ roots: [join(tree, 'many'), ...missing] });
  assert.equal(names(events).length, 1234);
  const done = events.at(-1).data;
  assert.equal(done.unreadable, 150);
  assert.equal(done.unreadableFolders.length, 100);
  for (const f of done.unreadableFolders) {
    assert.ok(missing.includes(f.path), f.path);
    assert.equal(f.reason, 'No such file or directory');
  }
  // Every folder read: neither key.
  const clean = (await search({ roots: [join(tree, 'names')] })).events.at(-1).data;
  assert.equal('unreadable' in clean || 'unreadableFolders' in clean, false);
});

const byPath = (hits) => hits.map((h) => JSON.stringify(h)).sort();

test('packed hits are the plain hits, in the same batches and order', async () => {
  for (const criteria of [{ roots: [tree], name: 'a', folders: true }, { roots: [join(tree, 'dups')], duplicates: true }]) {
    const plain = await search(criteria);
    const packed = await search(criteria, { params: '&packed=1' });
    const plainHits = plain.events.filter((e) => e.event === 'r').flatMap((e) => e.data);
    const packedBatches = packed.events.filter((e) => e.event === 'r').map((e) => e.data);
    for (const { dirs } of packedBatches) assert.equal(new Set(dirs).size, dirs.length, 'each folder once per event');
    const packedHits = unpackedHits(packedBatches);
    // A walk's order depends on its threads; the grouped order does not.
    if (criteria.duplicates) assert.deepEqual(packedHits, plainHits);
    else assert.deepEqual(byPath(packedHits), byPath(plainHits));
    assert.ok(packedHits.some((h) => h.f || h.g), 'a folder or a group among them');
    assert.deepEqual(packed.events.at(-1).data.count, plain.events.at(-1).data.count);
  }
  const explicit = await search({ roots: [join(tree, 'names')] }, { params: '&packed=0' });
  assert.equal(names(explicit.events).length, 3, 'packed=0 is the plain form');
  const res = await request(`${app.base}/api/search?t=${app.token}&packed=yes&q=${encodeURIComponent('{}')}`);
  assert.equal(res.status, 400);
});

test('a content hit carries its first matching line, as the list of matches shows it; a name hit none', async () => {
  const roots = [join(tree, 'lines')];
  const hitsOf = (result) => result.events.filter((e) => e.event === 'r').map((e) => e.data);
  const plain = hitsOf(await search({ roots, content: 'NEEDLE', docs: true })).flat();
  const packedBatches = hitsOf(await search({ roots, content: 'NEEDLE', docs: true }, { params: '&packed=1' }));
  const packed = unpackedHits(packedBatches);
  assert.deepEqual(byPath(packed), byPath(plain), 'both forms carry the same lines');
  assert.deepEqual(plain.map((h) => h.n).sort(), ['bad.txt', 'crlf.txt', 'long.txt', 'notes.docx']);
  for (const hit of plain) {
    const path = join(hit.d, hit.n);
    const res = await request(`${app.base}/api/matches?t=${app.token}&path=${encodeURIComponent(path)}&text=needle`);
    assert.equal(hit.l, JSON.parse(res.body).lines[0].t, hit.n);
  }
  assert.equal(plain.find((h) => h.n === 'crlf.txt').l, 'Say Needle, then needle');

  const byName = await search({ roots, name: 'crlf' });
  assert.deepEqual(hitsOf(byName).flat().map((h) => Object.keys(h)), [['n', 'd', 's', 'm', 'c']]);
  const packedByName = hitsOf(await search({ roots, name: 'crlf' }, { params: '&packed=1' }));
  assert.deepEqual(packedByName.flatMap((b) => b.hits).map((h) => h.length), [5], 'no trailing elements');
});

test('with packed=2 each line comes once, then as its number; "firstLine": false leaves the lines out', async () => {
  const criteria = { roots: [join(tree, 'repeats'), join(tree, 'lines')], content: 'needle' };
  const batchesOf = async (c, params) =>
    (await search(c, { params })).events.filter((e) => e.event === 'r').map((e) => e.data);
  const once = await batchesOf(criteria, '&packed=2');
  const lines = once.flatMap((b) => b.hits).map((h) => h[8]);
  const strings = lines.filter((l) => typeof l === 'string');
  assert.equal(lines.length, 703);
  assert.deepEqual([...new Set(strings)].length, strings.length, 'no line sent twice as text');
  assert.equal(strings.length, 3 + 3, 'the three include lines and the other files\' own');
  assert.ok(lines.every((l) => typeof l === 'string' || (Number.isInteger(l) && l >= 1 && l <= strings.length)));
  const plain = (await search(criteria)).events.filter((e) => e.event === 'r').flatMap((e) => e.data);
  assert.deepEqual(byPath(unpackedHits(once)), byPath(plain), 'the same lines as the plain form');

  for (const params of ['', '&packed=1', '&packed=2']) {
    const batches = await batchesOf({ ...criteria, firstLine: false }, params);
    const hits = params ? unpackedHits(batches) : batches.flat();
    assert.equal(hits.length, 703, params);
    assert.ok(hits.every((h) => !('l' in h)), `no line${params}`);
  }
  const res = await request(`${app.base}/api/search?t=${app.token}&packed=3&q=${encodeURIComponent('{}')}`);
  assert.equal(res.status, 400);
});

test('a name with % and + arrives unchanged', async () => {
  for (const [name, hit] of [['100%', '100% done.txt'], ['a+b', 'a+b.txt']]) {
    const { events } = await search({ roots: [join(tree, 'names')], name });
    assert.deepEqual(names(events), [hit], name);
  }
});

// A page numbers its searches as it sends them, and two requests may arrive
// the other way round: a keystroke's search overtook the Enter just after
// it and stopped the search that Enter started.
test('a search sent before the one running, by its order, is refused and leaves it alone', async () => {
  let asked = false;
  const refusals = [];
  const running = search({ roots: [join(tree, 'slow')], content: 'needle' }, {
    params: '&order=20',
    onEvent: async (e) => {
      if (e.event !== 'p' || asked) return;
      asked = true;
      for (const order of ['19', '1']) {
        const res = await request(`${app.base}/api/search?t=${app.token}&order=${order}&q=${encodeURIComponent('{}')}`);
        refusals.push([res.status, res.body.toString()]);
      }
      for (const order of ['x', '-1', '1.5']) {
        const res = await request(`${app.base}/api/search?t=${app.token}&order=${order}&q=${encodeURIComponent('{}')}`);
        refusals.push([res.status, res.body.toString()]);
      }
      await request(`${app.base}/api/stop?t=${app.token}`, { method: 'POST' });
    },
  });
  const { events } = await running;
  assert.deepEqual(refusals, [
    [409, 'a search sent later replaced this one\n'], [409, 'a search sent later replaced this one\n'],
    [400, 'bad query\n'], [400, 'bad query\n'], [400, 'bad query\n'],
  ]);
  assert.equal(events.at(-1).data.stopped, true, 'stopped by the stop request, not by the earlier searches');
  // A later order replaces it, and so does a search that gives none.
  const later = await search({ roots: [join(tree, 'names')] }, { params: '&order=21' });
  assert.equal(later.events.at(-1).data.count, 3);
  assert.equal((await search({ roots: [join(tree, 'names')] })).events.at(-1).data.count, 3);
});

test('an unreadable query is 400 and leaves a running search alone', async () => {
  let stopped;
  const running = search({ roots: [join(tree, 'slow')], content: 'needle' }, {
    onEvent: async (e) => {
      if (e.event !== 'p' || stopped) return;
      stopped = true;
      for (const q of ['not json', '{"minSize":"5"}', '{"minSize":1.5}', '{"roots":"C:"}']) {
        const res = await request(`${app.base}/api/search?t=${app.token}&q=${encodeURIComponent(q)}`);
        assert.equal(res.status, 400, q);
        assert.equal(res.body.toString(), 'bad query\n', q);
      }
      await request(`${app.base}/api/stop?t=${app.token}`, { method: 'POST' });
    },
  });
  const { events } = await running;
  assert.equal(events.at(-1).data.stopped, true, 'stopped by the stop request, not by the bad queries');
});

test('an invalid regular expression gives one error event and no done', async () => {
  const { events } = await search({ roots: [tree], name: '(', nameMode: 'regex' });
  assert.equal(events.length, 1);
  assert.equal(events[0].event, 'e');
  assert.match(events[0].data.error, /^error parsing regexp: /);
});

test('stop during the walk ends the search with stopped true', async () => {
  const started = Date.now();
  const { events } = await search({ roots: [join(tree, 'slow')], content: 'needle', subfolders: true }, {
    onEvent: (e) => e.event === 'p' && request(`${app.base}/api/stop?t=${app.token}`, { method: 'POST' }),
  });
  const done = events.at(-1);
  assert.equal(done.event, 'done');
  assert.equal(done.data.stopped, true);
  assert.equal(done.data.limit, false);
  assert.ok(Date.now() - started < 5000, 'the walk drained quickly');
});

test('a new search cancels the one before it', async () => {
  let second;
  const first = await search({ roots: [join(tree, 'slow')], content: 'needle' }, {
    onEvent: (e) => {
      if (e.event === 'p' && !second) second = search({ roots: [join(tree, 'names')] });
    },
  });
  assert.equal(first.events.at(-1).data.stopped, true);
  const { events } = await second;
  assert.equal(events.at(-1).data.count, 3);
  assert.equal(events.at(-1).data.stopped, false);
});

test('duplicates come grouped, largest first, without folders', async () => {
  const { events } = await search({ roots: [join(tree, 'dups')], duplicates: true, folders: true });
  const hits = events.filter((e) => e.event === 'r').flatMap((e) => e.data);
  assert.deepEqual(hits.map((h) => [h.n, h.g]), [['big1.bin', 1], ['big2.bin', 1], ['a1.bin', 2], ['a2.bin', 2]]);
  assert.equal(events.at(-1).data.count, 4);
  assert.equal(events.at(-1).data.scanned, 5, 'every file hashed counts, the decoy and the last one too');
});

test('stop while hashing drops the groups', async () => {
  const dir = join(tree, 'hash');
  mkdirSync(dir);
  // As for the twins below: long enough in the hash phase for a tick to say so.
  for (let i = 0; i < 12; i++) sparse(join(dir, `same${i}.bin`), 1024 * 1024 * 1024);
  let sawHash = false;
  const { events } = await search({ roots: [dir], duplicates: true }, {
    onEvent: (e) => {
      if (e.event === 'p' && e.data.phase === 'hash' && !sawHash) {
        sawHash = true;
        request(`${app.base}/api/stop?t=${app.token}`, { method: 'POST' });
      }
    },
  });
  assert.ok(sawHash, 'progress showed the hash phase');
  assert.equal(events.filter((e) => e.event === 'r').length, 0);
  assert.equal(events.at(-1).data.count, 0);
  assert.equal(events.at(-1).data.stopped, true);
});

const exportNow = async () => JSON.parse((await request(`${app.base}/api/export?t=${app.token}`, { method: 'POST', body: '{}' })).body);
const exportedNames = (path) => readFileSync(path, 'utf8').split('\n').slice(1, -1).map((line) => line.split(',')[0]).sort();

// Two equal files that take a while to hash.
function hugeTwins() {
  const dir = join(tree, 'twins');
  if (existsSync(dir)) return dir;
  mkdirSync(dir);
  // Twins are compared byte for byte at memory speed, some 20 GB/s on a fast
  // machine: large enough to be still at it when the stop arrives, several
  // progress ticks into the comparison (at 1.5 GB each, a fast machine was
  // done before the first tick said "hash").
  for (const name of ['zeros1.bin', 'zeros2.bin']) sparse(join(dir, name), 8 * 1024 * 1024 * 1024);
  return dir;
}

// A replaced search that ended after its successor used to leave its own
// hits for export. Both kinds of first search go on past their
// cancellation: the file being read or hashed is finished first.
test('a replaced search that ends late leaves the newer search\'s hits for export', async () => {
  const found = join(tree, 'found');
  mkdirSync(found);
  for (let i = 0; i < 5; i++) writeFileSync(join(found, `needle${i}.txt`), 'a needle inside');
  const rows = [
    { name: 'content search over big files', first: { roots: [found, join(tree, 'slow')], content: 'needle' }, started: (e) => e.event === 'p' },
    { name: 'duplicates search hashing a big file', first: { roots: [hugeTwins()], duplicates: true }, started: (e) => e.event === 'p' && e.data.phase === 'hash' },
  ];
  for (const row of rows) {
    let second;
    const first = search(row.first, {
      onEvent: (e) => {
        if (row.started(e) && !second) second = search({ roots: [join(tree, 'names')] });
      },
    });
    assert.equal((await first).events.at(-1).data.stopped, true, row.name);
    assert.equal((await second).events.at(-1).data.count, 3, row.name);
    const reply = await exportNow();
    assert.equal(reply.ok, true, `${row.name}: ${JSON.stringify(reply)}`);
    assert.deepEqual(exportedNames(reply.path), ['100% done.txt', 'a+b.txt', 'plain.txt'], row.name);
  }
});

test('a duplicates search stopped before its groups are known leaves nothing to export', async () => {
  const rows = [
    { name: 'stopped during the walk', phase: 'scan', roots: ['/usr'] },
    { name: 'stopped while hashing', phase: 'hash', roots: [hugeTwins()] },
  ];
  for (const row of rows) {
    let stopped = false;
    const { events } = await search({ roots: row.roots, duplicates: true, subfolders: true }, {
      onEvent: (e) => {
        if (e.event === 'p' && e.data.phase === row.phase && !stopped) {
          stopped = true;
          request(`${app.base}/api/stop?t=${app.token}`, { method: 'POST' });
        }
      },
    });
    assert.ok(stopped, `${row.name}: the search was still in that phase`);
    assert.equal(events.at(-1).data.stopped, true, row.name);
    assert.deepEqual(await exportNow(), { error: 'No results to export', ok: false }, row.name);
  }
});

test('stop with no search running answers ok', async () => {
  const other = await startApp();
  const res = await request(`${other.base}/api/stop?t=${other.token}`, { method: 'POST' });
  other.proc.kill();
  assert.equal(res.body.toString(), '{"ok":true}\n');
  assert.equal(res.headers['content-type'], 'application/json');
});
