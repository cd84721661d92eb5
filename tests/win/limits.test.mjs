// The request limits of the real Seekwell.exe under Wine, which compiles the
// same patched HTTP library as the Linux build: bounded before the guard,
// every method guarded, a body without Content-Length empty, and silent
// connections of another user giving way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startSeekwell } from './helpers.mjs';
import { connect, exchange, firstReplyHead, statusOf, silentConnections } from '../api/raw.mjs';

let run;
let page;
let alive;

before(async () => {
  run = await startSeekwell({ holdMs: 1500 });
  page = await run.address();
  alive = await new Promise((resolve, reject) => {
    const req = http.get(`${page.base}/api/alive?t=${page.token}`, (res) => res.once('data', () => resolve(req)));
    req.on('error', (e) => (e.code === 'ECONNRESET' ? undefined : reject(e)));
  });
});

after(async () => {
  alive?.destroy();
  await Promise.race([run?.exited, new Promise((r) => setTimeout(r, 20000))]);
  run?.proc.kill();
});

test('Seekwell.exe bounds requests before the guard and guards every method', { timeout: 120000 }, async () => {
  const MiB = 1024 * 1024;
  const rows = [
    { name: 'HEAD', parts: ['HEAD /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'], status: 403 },
    { name: 'TRACE', parts: ['TRACE /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'], status: 403 },
    { name: 'unknown method', parts: ['FROBNICATE /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'], status: 403 },
    {
      name: 'body over 1 MiB',
      parts: [`POST /api/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: ${MiB + 1}\r\n\r\n`, Buffer.alloc(MiB + 1, 'a')],
      status: 413,
    },
    {
      name: '200 headers',
      parts: [`GET /api/info HTTP/1.1\r\nHost: x\r\n${Array.from({ length: 200 }, (_, i) => `X-${i}: 1\r\n`).join('')}\r\n`],
      status: 400,
    },
  ];
  for (const row of rows) {
    const reply = await exchange(page.base, row.parts);
    assert.equal(statusOf(reply), row.status, `${row.name}: ${reply.slice(0, 80)}`);
  }
  const socket = await connect(page.base);
  socket.write(`POST /api/stop?t=${page.token} HTTP/1.1\r\nHost: x\r\n\r\n`);
  assert.equal(statusOf(await firstReplyHead(socket)), 200, 'POST without Content-Length');
  socket.destroy();
});

test('Seekwell.exe answers the owner at once beside 300 silent connections, and lets them go', { timeout: 120000 }, async () => {
  const silent = await silentConnections(page.base, 300);
  try {
    const socket = await connect(page.base);
    socket.write(`GET /api/info?t=${page.token} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.equal(statusOf(await firstReplyHead(socket)), 200);
    socket.destroy();
    // Pushed out at the cap, or closed a few seconds on while more than half of the 256 are open.
    await silent.closedAtLeast(300 - 128);
  } finally {
    silent.destroy();
  }
});
