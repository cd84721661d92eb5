// Measures the quick index on one tree: building it against one live walk,
// a name search from it against the same walk and fd, the resident memory
// it takes per entry, and loading it at the next start.
//
//   node bench/index.mjs [--tree DIR] [--entries N] [--name TEXT] [--runs N] [--cold] [--binary PATH]
//
// Without --tree a tree of N empty files (default 1,000,000 entries, 50
// files to a folder, every seventh named "report-…") is generated once in
// build/bench-index-tree. The name searched for is TEXT ("contains", any
// case; default "report-1999-", 8 files of that tree). The live walk that
// building is set against reads every entry's information and reports
// nothing, as building does. With --cold (root only) the page cache,
// dentries and inodes are dropped before that walk's one timed run and
// before the restart, as after a reboot, when catching up matters most.
// Prints one small table; the tests never assert any of it. The memory is
// read in a program of its own that has searched nothing before: memory
// that earlier walks freed would otherwise count in the figure before, and
// be used again or handed back while the index is built.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { join, dirname, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import http from 'node:http';
import { makeIndexTree } from './index_tree.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const entries = Number(option('--entries', 1000000));
const name = option('--name', 'report-1999-');
const runs = Number(option('--runs', 5));
const tree = resolve(option('--tree', join(root, 'build', 'bench-index-tree')));
const cold = args.includes('--cold');
function dropCaches() {
  if (!cold) return;
  spawnSync('sync');
  writeFileSync('/proc/sys/vm/drop_caches', '3');
}
const binary = resolve(option('--binary', join(root, 'build', 'linux', 'seekwell')));

function get(base, path, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(`${base}${path}`, { method: body ? 'POST' : 'GET' }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(text));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// The "done" object of one search, and its time as the client sees it.
function search(app, criteria) {
  const started = process.hrtime.bigint();
  return new Promise((resolve, reject) => {
    const q = encodeURIComponent(JSON.stringify(criteria));
    http.get(`${app.base}/api/search?t=${app.token}&q=${q}`, (res) => {
      // Hit batches are dropped unparsed, event by event: the client must
      // cost little next to the server it measures.
      let buffer = '';
      res.setEncoding('utf8');
      res.on('data', (c) => {
        buffer += c;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const event = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          if (!event.startsWith('event: done\n')) continue;
          res.destroy();
          resolve({ done: JSON.parse(event.slice(event.indexOf('\ndata: ') + 7)), ms: Number(process.hrtime.bigint() - started) / 1e6 });
        }
      });
    }).on('error', reject);
  });
}

async function start(home, index) {
  // Without a display the program prints its page address instead of
  // opening a window.
  const env = { ...process.env, HOME: home, AppData: join(home, 'config'), LOCALAPPDATA: join(home, 'local'),
    SK_TEST_INDEX: index };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const spawned = process.hrtime.bigint();
  const proc = spawn(binary, ['--portable'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
  });
  const u = new URL(url);
  const app = { proc, spawned, base: u.origin, token: new URLSearchParams(u.hash.slice(1)).get('t') };
  app.alive = http.get(`${app.base}/api/alive?t=${app.token}`);
  app.alive.on('error', () => {});
  app.exited = new Promise((resolve) => proc.on('exit', resolve));
  return app;
}

const status = async (app) => JSON.parse(await get(app.base, `/api/index?t=${app.token}`));
const rssKiB = (app) => Number(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(app, test) {
  const started = process.hrtime.bigint();
  for (;;) {
    const s = await status(app);
    if (test(s)) return { status: s, ms: Number(process.hrtime.bigint() - started) / 1e6 };
    await sleep(20);
  }
}

function median(list) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function timed(app, criteria, indexed) {
  const times = [];
  let last;
  for (let i = 0; i <= runs; i++) {
    last = await search(app, criteria);
    if (Boolean(last.done.indexed) !== indexed) throw new Error(`expected indexed=${indexed}: ${JSON.stringify(last.done)}`);
    if (i > 0) times.push(last.ms);
  }
  return { ms: median(times), done: last.done };
}

function fd() {
  const times = [];
  for (let i = 0; i <= runs; i++) {
    const started = process.hrtime.bigint();
    spawnSync('fdfind', ['-u', '-t', 'f', '-i', '-F', name, tree], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 30 });
    if (i > 0) times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(times);
}

if (!option('--tree')) makeIndexTree(tree, entries);
spawnSync('find', [tree, '-type', 'f'], { stdio: 'ignore' });  // warm cache
const home = mkdtempSync(join(tmpdir(), 'sk-bench-index-'));
const criteria = { roots: [tree], name, nameMode: 'contains', hidden: true, subfolders: true };
// Every entry's size is read and none is that large: a full walk, no hits.
const everyEntry = { roots: [tree], hidden: true, subfolders: true, minSize: 2 ** 52 };

const setIndex = (app) => get(app.base, `/api/index?t=${app.token}`, JSON.stringify({ roots: [tree] }));
const ready = (app) => until(app, (s) => s.state === 'ready' && s.pending === 0);

const freshHome = mkdtempSync(join(tmpdir(), 'sk-bench-index-memory-'));
const fresh = await start(freshHome, 'off');
await sleep(500);
const before = rssKiB(fresh);
await setIndex(fresh);
await ready(fresh);
await sleep(500);
const after = rssKiB(fresh);
fresh.alive.destroy();
await fresh.exited;

const app = await start(home, 'off');
const walk = await timed(app, criteria, false);
dropCaches();
const fullWalk = cold ? await search(app, everyEntry) : await timed(app, everyEntry, false);
if (cold && fullWalk.done.indexed) throw new Error('the cold walk was answered from the index');
await setIndex(app);
const built = await ready(app);
const indexed = await timed(app, criteria, true);
const fdMs = spawnSync('fdfind', ['--version']).status === 0 ? fd() : NaN;
app.alive.destroy();
await app.exited;

dropCaches();
const again = await start(home, tree);
const loaded = await until(again, (s) => s.entries > 0);
const caughtUp = await until(again, (s) => s.state === 'ready' && s.pending === 0);
// The walk that catches up begins as the program starts, before its address
// is printed: timed from the start, it is over-counted by the start itself.
const sinceStart = Number(process.hrtime.bigint() - again.spawned) / 1e6;
again.alive.destroy();
await again.exited;

const n = built.status.entries;
const rows = [
  ['entries indexed', n.toLocaleString('en')],
  [`name search "${name}", live walk (hits ${walk.done.count})`, `${walk.ms.toFixed(1)} ms ("done" ms ${walk.done.ms})`],
  [`name search "${name}", from the index`, `${indexed.ms.toFixed(1)} ms ("done" ms ${indexed.done.ms})`],
  [`fd -u -t f -i -F ${name}`, Number.isNaN(fdMs) ? 'fdfind missing' : `${fdMs.toFixed(1)} ms`],
  ['index / fd', Number.isNaN(fdMs) ? 'n/a' : `${(indexed.ms / fdMs).toFixed(3)}×`],
  [`live walk reading every entry's information${cold ? ', cold cache' : ''}`, `${fullWalk.ms.toFixed(1)} ms`],
  [`building the index${cold ? ' (the cache warmed by that walk)' : ''}`, `${built.ms.toFixed(0)} ms (${(built.ms / fullWalk.ms).toFixed(2)}× that walk)`],
  ['resident memory per entry', `${(((after - before) * 1024) / n).toFixed(1)} bytes (VmRSS ${before} → ${after} KiB)`],
  ['loading the saved index at start', `${loaded.ms.toFixed(0)} ms`],
  [`catching up after the load${cold ? ', cold cache' : ''}`,
    `${caughtUp.ms.toFixed(0)} ms more; ${sinceStart.toFixed(0)} ms from the program's start ` +
    `(${(sinceStart / fullWalk.ms).toFixed(2)}× that walk)`],
];
for (const [what, value] of rows) console.log(`| ${what} | ${value} |`);
for (const h of [home, freshHome]) rmSync(h, { recursive: true, force: true });
