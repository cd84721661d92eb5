// The server under hostile or careless clients: every request is bounded
// before the token guard sees it, and every request is answered.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, privateEnv, scratchDir, request, openStream } from './helpers.mjs';
import { connect, untilClosed, exchange, firstReplyHead, statusOf, silentConnections } from './raw.mjs';

// SK_TEST_SERVER_TIMEOUT shortens the read and stalled-write time-outs
// (30 s and 60 s) so that the tests need not wait for them.
const shortTimeout = 1;
let app;
let quick;
const liveness = [];
const tree = scratchDir('sk-limits-');
const deep = join(tree, ...Array.from({ length: 15 }, (_, i) => `${i}`.padEnd(250, 'd')));

// One request on a connection of its own that the server then closes: a
// connection left in the client's pool would count against the cap below.
const requestOnce = (url) => request(url, { headers: { Connection: 'close' } });

before(async () => {
  mkdirSync(join(tree, 'many'));
  for (let i = 0; i < 1000; i++) writeFileSync(join(tree, 'many', `file${i}.txt`), 'x');
  mkdirSync(deep, { recursive: true });
  for (let i = 0; i < 5000; i++) writeFileSync(join(deep, `f${i}`), '');
  app = await startApp();
  quick = await startApp({ env: privateEnv(scratchDir(), { SK_TEST_SERVER_TIMEOUT: String(shortTimeout) }) });
  // Keeps both running past the two minutes a program without a page lives.
  for (const a of [app, quick]) liveness.push(await openStream(`${a.base}/api/alive?t=${a.token}`));
});
after(() => {
  liveness.forEach((s) => s.close());
  app?.proc.kill();
  quick?.proc.kill();
});


test('a request past a limit is answered before the guard, and a broken one ends its connection', { timeout: 60000 }, async () => {
  const MiB = 1024 * 1024;
  const manyHeaders = Array.from({ length: 200 }, (_, i) => `X-Filler-${i}: 1\r\n`).join('');
  const rows = [
    {
      name: 'body of 1 MiB and one byte',
      parts: [`POST /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: ${MiB + 1}\r\n\r\n`, Buffer.alloc(MiB + 1, 'a')],
      status: 413,
    },
    {
      name: 'chunked body over 1 MiB',
      parts: [
        'PUT /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n',
        ...Array.from({ length: 3 }, () => `${(MiB / 2).toString(16)}\r\n${'a'.repeat(MiB / 2)}\r\n`),
        '0\r\n\r\n',
      ],
      status: 413,
    },
    { name: '200 headers', parts: [`GET /api/info HTTP/1.1\r\nHost: x\r\n${manyHeaders}\r\n`], status: 400 },
    { name: 'header of 9,000 bytes', parts: [`GET /api/info HTTP/1.1\r\nHost: x\r\nX-Long: ${'a'.repeat(9000)}\r\n\r\n`], status: 400 },
    { name: 'header line that never ends', parts: [`GET /api/info HTTP/1.1\r\nX-Long: ${'a'.repeat(200000)}`], status: 400 },
    { name: 'address over 64 KiB', parts: [`GET /api/info?x=${'a'.repeat(70000)} HTTP/1.1\r\nHost: x\r\n\r\n`], status: 414 },
  ];
  for (const row of rows) {
    const reply = await exchange(app.base, row.parts);
    assert.equal(statusOf(reply), row.status, `${row.name}: ${reply.slice(0, 80)}`);
  }
  const res = await requestOnce(`${app.base}/api/info?t=${app.token}`);
  assert.equal(res.status, 200, 'still answers afterwards');
});

test('every method meets the guard on an API path', { timeout: 30000 }, async () => {
  const methods = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'OPTIONS', 'HEAD', 'TRACE', 'CONNECT', 'FROBNICATE'];
  for (const method of methods) {
    const reply = await exchange(app.base, [`${method} /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`]);
    assert.equal(statusOf(reply), 403, `${method}: ${reply.slice(0, 80)}`);
  }
  // With the token, a method no route takes is refused as such.
  for (const method of ['TRACE', 'FROBNICATE']) {
    const reply = await exchange(app.base, [`${method} /api/info?t=${app.token} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`]);
    assert.equal(statusOf(reply), 405, method);
  }
});

test('a body without Content-Length is empty, not read until the client leaves', { timeout: 10000 }, async () => {
  for (const method of ['POST', 'PUT']) {
    for (const [target, status] of [[`/api/stop?t=${app.token}`, 200], ['/api/stop', 403]]) {
      const socket = await connect(app.base);
      const head = await (socket.write(`${method} ${target} HTTP/1.1\r\nHost: x\r\n\r\n`), firstReplyHead(socket));
      socket.destroy();
      assert.equal(statusOf(head), status, `${method} ${target}`);
    }
  }
});

test('an address of 60 KiB is accepted: a search with a long exclude list', { timeout: 30000 }, async () => {
  const exclude = [];
  let q = '';
  for (let i = 0; q.length < 60 * 1024; i++) {
    exclude.push(`dossier-é-${i}`);
    q = encodeURIComponent(JSON.stringify({ roots: [join(tree, 'many')], exclude: exclude.join(', ') }));
  }
  const res = await requestOnce(`${app.base}/api/search?t=${app.token}&q=${q}`);
  assert.equal(res.status, 200);
  assert.match(res.body.toString(), /event: done\ndata: \{"count":1000,/);
});

// Another local user may connect to the loopback port too.
test('300 silent connections: the owner is still answered at once, the page\'s stream comes back, and the silent are let go', { timeout: 180000 }, async () => {
  const silent = await silentConnections(app.base, 300);
  try {
    // At the cap the connection that has waited longest gives way: the first try is answered.
    const res = await requestOnce(`${app.base}/api/info?t=${app.token}`);
    assert.equal(res.status, 200);
    liveness[0].close();
    liveness[0] = await openStream(`${app.base}/api/alive?t=${app.token}`);
    assert.equal(liveness[0].res.statusCode, 200, 'the page\'s stream reconnected');
    // Those not pushed out at the cap are closed a few seconds on, for as
    // long as more than half of the 256 are open.
    await silent.closedAtLeast(300 - 128);
    assert.equal(app.proc.exitCode, null, 'still running');
  } finally {
    silent.destroy();
  }
});

test('with every connection busy with a request a new one is closed at once, and served once they have gone', { timeout: 180000 }, async () => {
  // The page's stream is one of the 256.
  const streams = [];
  for (let i = 0; i < 255; i++) streams.push(await openStream(`${app.base}/api/alive?t=${app.token}`));
  const refused = await connect(app.base);
  assert.equal(await untilClosed(refused), '', 'closed without a reply');

  streams.forEach((s) => s.close());
  let res;
  for (let tries = 0; tries < 50 && res?.status !== 200; tries++) {
    await new Promise((r) => setTimeout(r, 100));
    res = await requestOnce(`${app.base}/api/info?t=${app.token}`).catch(() => undefined);
  }
  assert.equal(res?.status, 200);
});

test('a connection that goes silent is closed after the read time-out', { timeout: 30000 }, async () => {
  const rows = [
    { name: 'sends nothing', parts: [] },
    { name: 'stops inside the request line', parts: ['GET /api/in'] },
    { name: 'stops inside the headers', parts: ['GET /api/info HTTP/1.1\r\nHost: x\r\n'] },
    { name: 'stops inside the body', parts: ['POST /api/stop HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc'] },
    { name: 'idle after a reply', parts: [`GET /api/info?t=${quick.token} HTTP/1.1\r\nHost: x\r\n\r\n`] },
  ];
  await Promise.all(rows.map(async (row) => {
    const reply = await exchange(quick.base, row.parts);
    assert.ok(reply === '' || statusOf(reply) > 0, `${row.name}: ${reply.slice(0, 80)}`);
  }));
});

test('a search stream whose client reads nothing is ended and its search cancelled', { timeout: 60000 }, async () => {
  // Some 20 MB of hits, each with a folder path of nearly 4 KB: far more
  // than the socket buffers hold.
  const socket = await connect(quick.base);
  socket.pause();
  const q = encodeURIComponent(JSON.stringify({ roots: [deep] }));
  socket.write(`GET /api/search?t=${quick.token}&q=${q} HTTP/1.1\r\nHost: x\r\n\r\n`);
  // Long enough to fill the buffers and then stall for the time-out, even
  // on a busy machine.
  await new Promise((r) => setTimeout(r, (shortTimeout + 9) * 1000));
  const reply = untilClosed(socket);
  socket.resume();
  const text = await reply;
  assert.ok(text.startsWith('HTTP/1.1 200 '), text.slice(0, 80));
  assert.ok(text.includes('event: r\n'), 'hits came before the stall');
  assert.ok(!text.includes('event: done\n'), 'the stream ended before the search did');
});
