// The quick index against the walk: two programs over the same generated
// tree, one answering from its index of the tree and one with the index
// off, must give the same hits after every batch of random changes. The
// seed is printed with every failure (SK_INDEX_SEED replays one).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  mkdirSync, writeFileSync, rmSync, renameSync, chmodSync, readFileSync, existsSync, lstatSync, copyFileSync,
  chownSync, statSync,
} from 'node:fs';
import { join } from 'node:path';
import net from 'node:net';
import { request, scratchDir, privateEnv, runSearch, runCommand } from './helpers.mjs';
import { start, indexStatus } from './index_apps.mjs';
import { settledIndex, quickIndexReady } from './settled.mjs';
import { generator, Tree } from './random_tree.mjs';

const seed = Number(process.env.SK_INDEX_SEED || Date.now() % 100000);

// Waits until the index has taken every notice and scan: "pending" 0 and
// "updated" unchanged over a few polls.
async function settled(app, state = 'ready') {
  return settledIndex(() => indexStatus(app), {
    ready: (s) => quickIndexReady(s, state), mark: (s) => s.updated,
    failure: `the index never settled (seed ${seed})`,
  });
}

// Hits as comparable lines; duplicate groups as sets of paths.
function hitsOf(result) {
  const hits = result.events.filter((e) => e.event === 'r').flatMap((e) => e.data);
  const groups = new Map();
  for (const h of hits) {
    if (!h.g) continue;
    if (!groups.has(h.g)) groups.set(h.g, []);
    groups.get(h.g).push(`${h.d}/${h.n}`);
  }
  return {
    hits: hits.map(({ g, ...rest }) => JSON.stringify(rest)).sort(),
    groups: [...groups.values()].map((g) => g.sort().join('|')).sort(),
  };
}

function done(result) {
  return result.events.find((e) => e.event === 'done')?.data;
}

function criteriaFor(root) {
  const all = { roots: [root], subfolders: true, folders: true, hidden: true };
  const { folders } = new Tree(root, () => 0).entries();
  const deep = folders.reduce((a, b) => (b.split('/').length > a.split('/').length ? b : a));
  return [
    ['everything', all],
    ['no hidden', { ...all, hidden: false }],
    ['contains words', { ...all, name: 'report 2' }],
    ['starts with', { ...all, name: 'al', nameMode: 'starts' }],
    ['exact', { ...all, name: 'x7.txt', nameMode: 'exact' }],
    ['wildcard', { ...all, name: '*e?1*', nameMode: 'wildcard' }],
    ['regex, case', { ...all, name: '^[A-Z].*[0-9]$', nameMode: 'regex', matchCase: true }],
    ['accents ignored', { ...all, name: 'REUNION', accents: false }],
    ['accents ignored, case kept', { ...all, name: 'Reu*', nameMode: 'wildcard', matchCase: true, accents: false }],
    ['extensions', { ...all, exts: ['.txt', '.bin'] }],
    ['sizes', { ...all, minSize: 10, maxSize: 3000 }],
    ['modified dates', { ...all, dateField: 'modified', from: '2021-01-01', to: '2022-06-30' }],
    ['created dates', { ...all, dateField: 'created', from: '2020-01-01' }],
    ['no folders', { ...all, folders: false }],
    ['no sub-folders', { ...all, subfolders: false }],
    ['exclusions', { ...all, exclude: 'alpha, .cfg' }],
    ['deep root', { ...all, roots: [deep] }],
    ['content', { ...all, folders: false, content: 'needle' }],
    ['duplicates', { ...all, duplicates: true }],
  ];
}

// Every criterion answered from the index (which must say so) and by the
// walk, with the same hits.
async function compare(indexed, walked, root, what) {
  for (const [name, criteria] of criteriaFor(root)) {
    const [a, b] = await Promise.all([runSearch(indexed, criteria), runSearch(walked, criteria)]);
    const label = `${name} after ${what} (seed ${seed})`;
    assert.equal(done(a)?.indexed, true, `${label}: not answered from the index`);
    assert.equal(done(b)?.indexed, undefined, label);
    assert.deepEqual(hitsOf(a), hitsOf(b), label);
    assert.equal(done(a).scanned, done(b).scanned, `${label}: scanned`);
  }
}

let place;
let indexed;
let walked;
before(async () => {
  place = scratchDir('sk-index-');
  const tree = new Tree(place, generator(seed));
  for (let i = 0; i < 6; i++) tree.addFolder(place, 2);
  for (let i = 0; i < 8; i++) tree.addFile(place);
  [indexed, walked] = await Promise.all([start(scratchDir(), place), start(scratchDir(), 'off')]);
});

test('a static tree is answered from the index exactly as the walk answers', async () => {
  const status = await settled(indexed);
  assert.deepEqual(status.roots, [place]);
  assert.ok(status.entries > 20);
  assert.deepEqual((await indexStatus(walked)).state, 'off');
  await compare(indexed, walked, place, 'building');
});

test('after each batch of random changes the index still answers as the walk', async () => {
  const tree = new Tree(place, generator(seed + 1));
  for (let batch = 0; batch < 6; batch++) {
    const done = [];
    for (let i = 0; i < 12; i++) done.push(tree.change());
    await settled(indexed);
    await compare(indexed, walked, place, `batch ${batch}: ${done.join(', ')}`);
  }
});

test('a change is seen by the next search without waiting', async () => {
  const name = `fresh-${seed}.txt`;
  writeFileSync(join(place, name), 'new');
  const result = await runSearch(indexed, { roots: [place], name: name, nameMode: 'exact' });
  assert.equal(done(result).indexed, true);
  assert.deepEqual(hitsOf(result).hits.map((h) => JSON.parse(h).n), [name]);
});

// What the page sends as the user types: a search the index cannot answer
// whole is refused, and the search before it stays the current one (its
// hits still the ones to export).
test('indexonly=1: answered from the index, else refused with 409 and nothing replaced', async () => {
  await settled(indexed);
  const name = `typed-${seed}.txt`;
  writeFileSync(join(place, name), 'a needle');
  const exact = { roots: [place], name, nameMode: 'exact' };
  const answered = await runSearch(indexed, exact, { params: '&indexonly=1' });
  assert.equal(answered.status, 200);
  assert.equal(done(answered).indexed, true);
  assert.deepEqual(hitsOf(answered).hits.map((h) => JSON.parse(h).n), [name]);
  assert.equal((await runSearch(indexed, exact, { params: '&indexonly=0' })).status, 200);

  await runSearch(walked, exact);
  const outside = scratchDir('sk-index-outside-');
  for (const [row, app, criteria] of [
    ['a root outside the places', indexed, { ...exact, roots: [outside] }],
    ['a root and one outside', indexed, { ...exact, roots: [place, outside] }],
    ['no roots', indexed, { ...exact, roots: [] }],
    ['a text inside files', indexed, { ...exact, content: 'needle' }],
    ['a text inside files asked by the query', indexed, { ...exact, query: 'content:needle' }],
    ['duplicates', indexed, { ...exact, duplicates: true }],
    ['the index off', walked, exact],
  ]) {
    const res = await runSearch(app, criteria, { params: '&indexonly=1' });
    assert.equal(res.status, 409, row);
    assert.match(res.raw, /quick index cannot answer/, row);
    assert.deepEqual(res.events, [], row);
    const reply = JSON.parse((await request(`${app.base}/api/export?t=${app.token}`, { method: 'POST', body: '{}' })).body);
    assert.equal(reply.ok, true, `${row}: the last search's hits were dropped: ${JSON.stringify(reply)}`);
    if (app === walked) continue;
    assert.deepEqual(readFileSync(reply.path, 'utf8').split('\n').slice(1, -1).map((l) => l.split(',')[0]), [name], row);
  }
  for (const value of ['2', 'yes', 'true']) {
    assert.equal((await runSearch(indexed, exact, { params: `&indexonly=${value}` })).status, 400, value);
  }
  rmSync(join(place, name));
});

test('a name search ignoring accents is answered from the index as the walk answers it', async () => {
  const names = [`R\u00E9union ${seed}.txt`, `Re\u0301union ${seed}.txt`, `reunion ${seed}.txt`];
  for (const name of names) writeFileSync(join(place, name), 'x');
  await settled(indexed);
  const criteria = { roots: [place], name: `REUNION ${seed}`, accents: false };
  const [a, b] = await Promise.all([runSearch(indexed, criteria), runSearch(walked, criteria)]);
  assert.equal(done(a).indexed, true);
  assert.deepEqual(hitsOf(a), hitsOf(b));
  assert.deepEqual(hitsOf(a).hits.map((h) => JSON.parse(h).n).sort(), names.sort());
  for (const name of names) rmSync(join(place, name));
});

test('the command line, beside a program that keeps the index, answers as the walk at once after changes', async () => {
  const search = async (home, args) => {
    const { status, out, err } = await runCommand(['search', '--json', ...args, place], { env: privateEnv(home) });
    return { status, lines: out.split('\n').filter(Boolean).sort(), err };
  };
  const elsewhere = scratchDir();
  const cases = [[], ['--hidden', '--folders'], ['--name', 'report'], ['--content', 'needle'], ['--duplicates']];
  const expectSame = async (what) => {
    for (const args of cases) {
      const label = `${args.join(' ')} ${what} (seed ${seed})`;
      assert.deepEqual(await search(indexed.home, args), await search(elsewhere, args), label);
    }
  };
  await settled(indexed);
  assert.ok(existsSync(join(indexed.home, 'config', 'TarnwickSeekwell', 'index.sock')), 'the program serves its index');
  await expectSame('on a settled index');
  const tree = new Tree(place, generator(seed + 2));
  const changes = [];
  for (let i = 0; i < 6; i++) changes.push(tree.change());
  await expectSame(`right after ${changes.join(', ')}`);
});

test('nine clients of the channel that say nothing keep the command line from the index no longer', async () => {
  await settled(indexed);
  const channel = join(indexed.home, 'config', 'TarnwickSeekwell', 'index.sock');
  const silent = [];
  try {
    for (let i = 0; i < 9; i++) {
      silent.push(await new Promise((resolve, reject) => {
        const socket = net.connect(channel, () => resolve(socket));
        socket.on('error', reject);
      }));
    }
    const startedAt = Date.now();
    const { status, out } = await runCommand(['search', place], { env: privateEnv(indexed.home) });
    const took = Date.now() - startedAt;
    const walk = await runCommand(['search', place], { env: privateEnv(scratchDir()) });
    assert.equal(status, 0);
    assert.deepEqual(out.split('\n').sort(), walk.out.split('\n').sort());
    // The command line waits 5 s for the channel's answer and then walks:
    // a search that took that long was not answered from the index.
    assert.ok(took < 5000, `took ${took} ms`);
  } finally {
    silent.forEach((s) => s.destroy());
  }
});

test('a flood of 100,000 creations: the index recovers and agrees with the walk', async () => {
  const flood = join(place, 'flood');
  mkdirSync(flood);
  for (let d = 0; d < 100; d++) {
    const folder = join(flood, `d${d}`);
    mkdirSync(folder);
    for (let f = 0; f < 1000; f++) writeFileSync(join(folder, `f${f}.txt`), '');
  }
  await settled(indexed);
  const criteria = { roots: [place], subfolders: true, folders: true, hidden: true, name: 'f99' };
  const [a, b] = await Promise.all([runSearch(indexed, criteria), runSearch(walked, criteria)]);
  assert.equal(done(a).indexed, true);
  assert.deepEqual(hitsOf(a), hitsOf(b));
  assert.equal(done(a).scanned, done(b).scanned);
  rmSync(flood, { recursive: true });
  await settled(indexed);
});

test('the places: set, refused with a reason, kept, turned off', async () => {
  const url = `${indexed.base}/api/index?t=${indexed.token}`;
  const post = (body) => request(url, { method: 'POST', body });
  const other = scratchDir('sk-index-other-');
  for (const [body, reason, says] of [
    ['not json', 'bad JSON'],
    ['{"roots":"/tmp"}', 'not a list'],
    ['{"roots":[1]}', 'not a text'],
    ['{"roots":["relative/x"]}', 'relative'],
    [`{"roots":["${other}/missing"]}`, 'missing'],
    [`{"roots":["${other}\\u0000x"]}`, 'NUL'],
    ['{"constructor":[]}', 'no roots'],
    ['{"roots":["/proc"]}', 'a system interface', 'system interface, not a folder of files: /proc'],
    [`{"roots":["${other}","/sys/kernel"]}`, 'a system interface beside a folder', '/sys/kernel'],
    ['{"wholeComputer":"yes"}', 'the whole computer not true or false'],
    ['{"wholeComputer":false}', 'neither roots nor the whole computer'],
    ['{"wholeComputer":true,"roots":["relative/x"]}', 'the whole computer with a relative root'],
  ]) {
    const res = await post(body);
    assert.equal(res.status, 400, reason);
    assert.ok(res.body.toString().trim().length > 0, reason);
    if (says) assert.ok(res.body.toString().includes(says), `${reason}: ${res.body}`);
    assert.deepEqual((await indexStatus(indexed)).roots, [place], `${reason}: nothing changed`);
  }
  const res = await post(JSON.stringify({ roots: [place, `${other}/`, place] }));
  assert.equal(res.status, 200);
  const set = JSON.parse(res.body);
  assert.deepEqual(set.roots, [place, other]);
  // What the whole computer would stand for is told, though not chosen here
  // (a test must not index the whole machine).
  assert.equal(set.wholeComputer, false);
  assert.deepEqual(set.computer, ['/']);
  assert.equal(set.unreadable, 0);
  await settled(indexed);
  const off = await post('{"roots":[]}');
  assert.equal(JSON.parse(off.body).state, 'off');
  const result = await runSearch(indexed, { roots: [place], name: 'x' });
  assert.equal(done(result).indexed, undefined);
  const back = await post(JSON.stringify({ roots: [place] }));
  assert.equal(back.status, 200);
  await settled(indexed);
});

test('a place moved away and made again is built again and answered as the walk', async () => {
  const url = `${indexed.base}/api/index?t=${indexed.token}`;
  const again = scratchDir('sk-index-again-');
  const tree = new Tree(again, generator(seed + 3));
  tree.addFolder(again, 1);
  const res = await request(url, { method: 'POST', body: JSON.stringify({ roots: [place, again] }) });
  assert.equal(res.status, 200);
  await settled(indexed);
  renameSync(again, `${again}-away`);
  await settled(indexed);
  mkdirSync(again);
  tree.addFolder(again, 1);
  tree.addFile(again);
  // Watched again by itself within a second of its return.
  const criteria = { roots: [again], subfolders: true, folders: true, hidden: true };
  for (let i = 0; i < 100 && done(await runSearch(indexed, criteria))?.indexed !== true; i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  await settled(indexed);
  await compare(indexed, walked, again, 'a place moved away and made again');
  await request(url, { method: 'POST', body: JSON.stringify({ roots: [place] }) });
  await settled(indexed);
});

test('a system interface read back at start is left out, and the other places are indexed', async () => {
  const fromEnv = await start(scratchDir(), '/proc');
  assert.deepEqual(await settled(fromEnv, 'off').then((s) => s.roots), []);
  const home = scratchDir();
  mkdirSync(join(home, 'config', 'TarnwickSeekwell'), { recursive: true });
  writeFileSync(join(home, 'config', 'TarnwickSeekwell', 'index-places.json'), JSON.stringify({ roots: ['/sys', place] }));
  const fromFile = await start(home, '');
  const status = await settled(fromFile);
  assert.deepEqual(status.roots, [place]);
  // The tests before this one change the place at random, so how many
  // entries it holds by now depends on the seed: the index is held against
  // a walk instead (a count of more than 20 failed on some seeds).
  await compare(fromFile, walked, place, 'places read back at start');
  for (const app of [fromEnv, fromFile]) {
    app.alive.close();
    await app.exited;
  }
});

test('saved at exit, loaded at start, caught up with changes made meanwhile; a damaged file is rebuilt', async () => {
  const home = scratchDir();
  const first = await start(home, place);
  await settled(first);
  const configFile = join(home, 'config', 'TarnwickSeekwell', 'index.bin');
  // The page going away ends the program, which saves on its way out.
  first.alive.close();
  await first.exited;
  assert.ok(existsSync(configFile), 'the index was saved');
  assert.equal(lstatSync(configFile).mode & 0o777, 0o600);

  writeFileSync(join(place, `while-away-${seed}.txt`), 'x');
  const second = await start(home, place);
  const early = await indexStatus(second);
  assert.ok(['catching-up', 'ready', 'building'].includes(early.state), early.state);
  await settled(second);
  await compare(second, walked, place, 'a restart');
  second.alive.close();
  await second.exited;

  writeFileSync(configFile, readFileSync(configFile).subarray(0, 100));
  const third = await start(home, place);
  const status = await indexStatus(third);
  assert.notEqual(status.state, 'catching-up', 'a truncated file is not used');
  await settled(third);
  await compare(third, walked, place, 'a damaged file');
});

// Another user could write to the configuration folder and put their own
// index and places there: the folder is closed to them at start and their
// files are passed over; a folder that is theirs stops the start.
test('what another user put in the configuration folder is not used', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to make another user\'s files');
  const other = { uid: 65534, gid: 65534 };
  const saver = await start(scratchDir(), place);
  await settled(saver);
  saver.alive.close();
  await saver.exited;
  const home = scratchDir();
  const config = join(home, 'config', 'TarnwickSeekwell');
  mkdirSync(config, { recursive: true });
  chmodSync(config, 0o777);
  copyFileSync(join(saver.home, 'config', 'TarnwickSeekwell', 'index.bin'), join(config, 'index.bin'));
  writeFileSync(join(config, 'index-places.json'), JSON.stringify({ roots: [place] }));
  for (const name of ['index.bin', 'index-places.json']) chownSync(join(config, name), other.uid, other.gid);

  const planted = await start(home, place);
  assert.equal(statSync(config).mode & 0o777, 0o700, 'the folder is closed to others');
  assert.notEqual((await indexStatus(planted)).state, 'catching-up', 'their index is not answered from');
  // Ended at once: an ending program saves its own index over theirs.
  planted.proc.kill('SIGKILL');
  await planted.exited;
  const places = await start(home);
  assert.deepEqual((await indexStatus(places)).roots, [home], 'their places are not obeyed');
  places.proc.kill('SIGKILL');
  await places.exited;

  chownSync(config, other.uid, other.gid);
  const refused = await runCommand(['--portable'], {
    env: privateEnv(home),
    onStart: (proc) => setTimeout(() => proc.kill('SIGKILL'), 10000),
  });
  assert.equal(refused.status, 1);
  assert.match(refused.err, /Could not start: the configuration folder cannot be used: open .*TarnwickSeekwell: the folder belongs to another user/);
});
