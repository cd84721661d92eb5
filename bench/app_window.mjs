// Starts the program the way a user does: it opens its own window in
// Debian's Chromium (headless here, through a wrapper put first on PATH),
// and the bench then talks to that page over the browser's debugging
// socket with nothing but script evaluation.
//
// The test helpers drive the page through an automation library, which
// switches on the browser's network inspection for every page: that keeps
// a copy of each response body, up to 20 MB, and decodes it in one piece
// on the page's thread when the response ends. A search stream fits that
// bound and cost the page a task of 150-200 ms at its end that no user's
// window ever runs.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, rmSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { binary, scratchDir, privateEnv } from '../tests/api/helpers.mjs';

// Node before 22 has the WebSocket client only behind a flag: the script
// runs itself again with it. Returns false in the process that should stop.
export function ensureWebSocket() {
  if (typeof WebSocket !== 'undefined') return true;
  const run = spawnSync(process.execPath, ['--experimental-websocket', ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exitCode = run.status ?? 1;
  return false;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` every 50 ms until it returns a value, for at most `ms`.
async function waitFor(what, probe, ms = 20000) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(50)) {
    const value = await probe();
    if (value) return value;
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A port nothing listens on now, for the browser's debugging socket.
function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function pageSocketUrl(port) {
  return waitFor('the page', async () => {
    const targets = await fetch(`http://127.0.0.1:${port}/json/list`).then((r) => r.json(), () => []);
    return targets.find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1'))?.webSocketDebuggerUrl;
  });
}

// One debugging connection; `evaluate(fn, arg)` runs fn(arg) in the page
// and resolves with its (awaited) value, `send(method, params)` sends any
// other command of the protocol (such as a key press) and resolves with
// its result.
async function connect(url) {
  const socket = new WebSocket(url);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('cannot reach the page'));
  });
  const pending = new Map();
  let next = 0;
  socket.onmessage = (e) => {
    const reply = JSON.parse(e.data);
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.error) waiting.reject(new Error(reply.error.message));
    else waiting.resolve(reply.result);
  };
  const send = (method, params) => {
    const id = ++next;
    socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  };
  return {
    async evaluate(fn, arg) {
      const expression = `(${fn})(${JSON.stringify(arg)})`;
      const result = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (result.exceptionDetails) throw new Error(result.exceptionDetails.exception?.description);
      return result.result.value;
    },
    send,
    close: () => socket.close(),
  };
}

// Starts the program in a private home with its window (with `env` added
// to its environment: the quick index is off unless SK_TEST_INDEX names a
// place); resolves once the page is ready, with `evaluate`, `send` and
// `close`.
export async function openAppWindow({ env: extra = {} } = {}) {
  const home = scratchDir('sk-bench-ui-');
  const wrappers = join(home, 'bin');
  mkdirSync(wrappers);
  const chromium = join(wrappers, 'chromium');
  const port = await freePort();
  writeFileSync(chromium, '#!/bin/sh\nexec /usr/bin/chromium --headless --no-sandbox --disable-gpu ' +
    `--remote-debugging-port=${port} "$@"\n`);
  chmodSync(chromium, 0o755);
  const env = privateEnv(home, { DISPLAY: ':99', PATH: `${wrappers}:${process.env.PATH}`, SK_TEST_INDEX: 'off', ...extra });
  // A group of its own, which the browser the program starts joins: one
  // signal ends both.
  const proc = spawn(binary, ['--portable'], { env, detached: true, stdio: 'ignore' });
  const ended = new Promise((resolve) => proc.on('exit', resolve));
  const page = await Promise.race([
    connect(await pageSocketUrl(port)),
    ended.then(() => { throw new Error('the program ended before its window opened'); }),
  ]);
  await waitFor('the page to be ready', () => page.evaluate(() => document.querySelector('#typeChips .chip') !== null));
  return {
    evaluate: page.evaluate,
    send: page.send,
    async close() {
      page.close();
      try { process.kill(-proc.pid); } catch { /* already ended */ }
      await ended;
      // The browser's processes may still be writing its profile as they
      // end, after the program has.
      for (let tries = 0; ; tries++) {
        try {
          rmSync(home, { recursive: true, force: true });
          break;
        } catch (e) {
          if (tries === 20) throw e;
          await sleep(250);
        }
      }
    },
  };
}
