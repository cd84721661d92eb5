// Starts the real Seekwell.exe under Wine with the stand-in browser
// (fake_browser.exe) as msedge.exe in the prefix's Program Files, the first
// place the program looks for a browser. The stand-in records its command
// line in args.txt beside it, follows the launch file it is given to the page
// (recording "page <address>", whose fragment holds the token) and holds the
// liveness stream for SK_FAKE_HOLD_MS; with SK_FAKE_OPEN_PAGE=0 it only
// records its command line.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { copyFileSync, mkdirSync, readFileSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const build = join(process.env.SK_BUILD_ROOT || join(root, 'build'), 'windows');
export const prefix = join(build, 'wineprefix');
const edgeDir = join(prefix, 'drive_c', 'Program Files', 'Microsoft', 'Edge', 'Application');
const argsFile = join(edgeDir, 'args.txt');
// The stand-in's place and its record are shared by every test file, and
// the files run in parallel: one run holds this folder at a time.
const lockDir = join(prefix, 'sk-stand-in.lock');

// Wine shows the Unix file system as drive Z:.
export const winPath = (path) => 'Z:' + path.replaceAll('/', '\\');

// The programs' environment. A new installation on Windows indexes every
// fixed drive, and Wine's Z: is the whole Unix file system: the index stays
// off unless a test chooses its place.
const wineEnv = (extra = {}) => ({ SK_TEST_INDEX: 'off', ...process.env, WINEPREFIX: prefix, ...extra });

// Runs a Windows program (or `cmd`) to its end; resolves with its status
// and output, line ends as on Linux.
export function runWine(args) {
  return new Promise((resolve) => {
    const proc = spawn(join(root, 'scripts', 'wine'), args, { env: wineEnv() });
    let out = '';
    let err = '';
    proc.stdout.on('data', (chunk) => { out += chunk; });
    proc.stderr.on('data', (chunk) => { err += chunk; });
    proc.on('close', (status) => resolve({ status, out: out.replaceAll('\r\n', '\n'), err: err.replaceAll('\r\n', '\n') }));
  });
}

// Where a file: address of a path on drive C: of `winePrefix` lies on Linux.
export function unixPathOfFileUrl(url, winePrefix = prefix) {
  const [, rest] = decodeURIComponent(url).match(/^file:\/\/\/C:\/(.*)$/i) ?? [];
  if (rest === undefined) throw new Error(`not a file on drive C: ${url}`);
  return join(winePrefix, 'drive_c', ...rest.split('/'));
}

export function standInLines(file = argsFile) {
  return existsSync(file) ? readFileSync(file, 'utf8').trim().split(/\r?\n/) : [];
}

// The page the stand-in landed on (from its record `file`): its origin, path
// and token, once known; throws when the stand-in failed.
export function landedPage(file = argsFile) {
  const lines = standInLines(file);
  const error = lines.find((l) => l.startsWith('error'));
  if (error) throw new Error(`stand-in: ${error}`);
  const page = lines.find((l) => l.startsWith('page '));
  if (!page) return null;
  const url = new URL(page.slice('page '.length));
  return { base: url.origin, path: url.pathname, token: new URLSearchParams(url.hash.slice(1)).get('t') };
}

export async function waitFor(check, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out; stand-in wrote: ${standInLines().join(' | ')}`);
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Takes the lock, taking it over from a holder that has ended without
// letting go.
async function lock() {
  for (;;) {
    try {
      mkdirSync(lockDir);
      writeFileSync(join(lockDir, 'pid'), String(process.pid));
      return;
    } catch (e) {
      if (e.code !== 'EEXIST') throw e;
    }
    let holder = NaN;
    try {
      holder = Number(readFileSync(join(lockDir, 'pid'), 'utf8'));
    } catch {
      // Just made by its holder, who has not written the pid yet.
    }
    if (holder && !isRunning(holder)) rmSync(lockDir, { recursive: true, force: true });
    await new Promise((r) => setTimeout(r, 200));
  }
}

function unlock() {
  try {
    if (readFileSync(join(lockDir, 'pid'), 'utf8') !== String(process.pid)) return;
  } catch {
    return;
  }
  rmSync(lockDir, { recursive: true, force: true });
}

// Holds a liveness stream of our own, so the program stays up however long
// the requests take after the stand-in has let go.
function holdAlive({ base, token }) {
  return new Promise((resolve, reject) => {
    const req = http.get(`${base}/api/alive?t=${token}`, (res) => {
      res.once('data', () => resolve(req));
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? undefined : reject(e)));
  });
}

// Starts Seekwell.exe --portable, with `env` added to its environment.
// `address()` resolves with the page's origin and token once the stand-in
// has them; `exited` with the exit code and time. The lock is let go once
// the program has ended and the stand-in has closed (or, when it opens no
// page, has recorded its command line), so no later run reads this one's
// record.
export async function startSeekwell({ holdMs, env = {} }) {
  await lock();
  process.on('exit', unlock);
  mkdirSync(edgeDir, { recursive: true });
  copyFileSync(join(build, 'tests', 'fake_browser.exe'), join(edgeDir, 'msedge.exe'));
  rmSync(argsFile, { force: true });

  const proc = spawn(join(root, 'scripts', 'wine'), [join(build, 'Seekwell.exe'), '--portable'], {
    env: wineEnv({ SK_FAKE_HOLD_MS: String(holdMs), ...env }),
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve({ code, at: Date.now() })));
  const last = env.SK_FAKE_OPEN_PAGE === '0' ? 'end' : 'closed';
  const standInDone = () => standInLines().some((l) => l === last || l.startsWith('error'));
  exited.then(() => waitFor(standInDone, holdMs + 15000).catch(() => {})).then(unlock);

  const address = () => waitFor(() => landedPage(), 60000);
  return { proc, exited, address };
}

// Starts Seekwell.exe and holds it up with a liveness stream of our own:
// `page` as address() gives it, `pid`, the Linux process that Wine runs it
// in, and `stop()`, which lets the program go and waits up to 20 s for it
// to end by itself before killing it.
export async function startHeldSeekwell() {
  const run = await startSeekwell({ holdMs: 1500 });
  let alive;
  const stop = async () => {
    alive?.destroy();
    await Promise.race([run.exited, new Promise((r) => setTimeout(r, 20000))]);
    run.proc.kill();
  };
  try {
    const page = await run.address();
    alive = await holdAlive(page);
    return { page, stop, pid: run.proc.pid };
  } catch (e) {
    run.proc.kill();
    throw e;
  }
}

// A guarded request of the program at `page` (GET, or POST with `body`),
// which must answer 200; its JSON.
export async function apiCall(page, route, body) {
  const res = await fetch(`${page.base}${route}`, {
    method: body ? 'POST' : 'GET', headers: { 'X-Token': page.token }, body,
  });
  assert.equal(res.status, 200, route);
  return res.json();
}

// One search to its end: its hits as sorted JSON lines, and its "done".
export async function apiSearch(page, criteria) {
  const q = encodeURIComponent(JSON.stringify(criteria));
  const text = await (await fetch(`${page.base}/api/search?t=${page.token}&q=${q}`)).text();
  const events = text.split('\n\n').filter(Boolean).map((block) => {
    const [, event, data] = block.match(/^event: (.*)\ndata: (.*)$/);
    return { event, data: JSON.parse(data) };
  });
  return {
    hits: events.filter((e) => e.event === 'r').flatMap((e) => e.data).map((h) => JSON.stringify(h)).sort(),
    done: events.find((e) => e.event === 'done').data,
  };
}
