// Paths from the page mean exactly what they say: a NUL or a relative path
// is refused by every service, and a tree deeper than the longest path one
// system call takes loses nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream, runSearch } from './helpers.mjs';

const SECRET = 'secret words';
// The server runs inside the tree, so a relative path would find the
// secret there if it were ever read against the working folder.
const tree = scratchDir('sk-paths-');
let app;
let alive;

before(async () => {
  mkdirSync(join(tree, 'etc'));
  writeFileSync(join(tree, 'etc', 'passwd.txt'), SECRET);
  app = await startApp({ cwd: tree });
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

const get = (route, path) => request(`${app.base}${route}?t=${app.token}&path=${encodeURIComponent(path)}`);

// Each service with the place it is asked about and how it refuses.
const services = [
  {
    name: 'search',
    target: 'etc',
    refuses: async (path) => {
      const { status, raw } = await runSearch(app, { roots: [path], content: 'secret', subfolders: true });
      assert.equal(status, 400);
      assert.equal(raw, 'bad query\n');
    },
  },
  {
    name: '/api/ls',
    target: 'etc',
    refuses: async (path) => {
      const res = await get('/api/ls', path);
      const body = JSON.parse(res.body.toString());
      assert.deepEqual(Object.keys(body), ['dirs', 'error', 'path']);
      assert.deepEqual(body.dirs, []);
      assert.equal(body.path, path);
    },
  },
  {
    name: '/api/file',
    target: 'etc/passwd.txt',
    refuses: async (path) => {
      const res = await get('/api/file', path);
      assert.equal(res.status, 404);
      assert.equal(res.body.toString(), 'cannot open\n');
    },
  },
  {
    name: '/api/peek',
    target: 'etc/passwd.txt',
    refuses: async (path) => {
      const res = await get('/api/peek', path);
      const body = JSON.parse(res.body.toString());
      // Only a text extension leads to the file at all.
      const want = path.endsWith('.txt') ? { error: 'Cannot open this file', kind: 'error' } : { kind: 'none' };
      assert.deepEqual(body, want);
    },
  },
];

const hostilePaths = [
  { name: 'NUL in the middle', path: (target) => `${join(tree, target)}\0/etc` },
  { name: 'NUL at the end before an extension', path: (target) => `${join(tree, target)}\0.txt` },
  { name: 'relative', path: (target) => target },
  { name: 'the working folder', path: () => '.' },
  { name: 'relative with a NUL', path: (target) => `${target}\0` },
];

test('every service refuses a path with a NUL or a relative path', async () => {
  for (const service of services) {
    for (const hostile of hostilePaths) {
      const path = hostile.path(service.target);
      await service.refuses(path).catch((e) => {
        e.message = `${service.name}, ${hostile.name}: ${e.message}`;
        throw e;
      });
    }
  }
});

// Past PATH_MAX (4096 bytes) one system call no longer takes the path. The
// shell cannot build such a tree; changing into each new folder can.
function deepTree() {
  const root = scratchDir('sk-deep-');
  const back = process.cwd();
  const name = 'd'.repeat(200);
  let dir = root;
  process.chdir(root);
  try {
    while (dir.length <= 4200) {
      mkdirSync(name);
      process.chdir(name);
      dir += `/${name}`;
    }
    writeFileSync('deep-one.txt', `the ${SECRET} at the bottom`);
    writeFileSync('deep-two.txt', `the ${SECRET} at the bottom`);
  } finally {
    process.chdir(back);
  }
  return { root, dir };
}

test('a tree deeper than PATH_MAX is searched, read, served and hashed', async () => {
  const { root, dir } = deepTree();
  const hits = async (criteria) => {
    const { events } = await runSearch(app, { roots: [root], subfolders: true, ...criteria });
    assert.equal(events.at(-1).event, 'done');
    return events.filter((e) => e.event === 'r').flatMap((e) => e.data);
  };
  const pairs = (list) => list.map((h) => [h.d, h.n]);

  assert.deepEqual(pairs(await hits({ name: 'deep-one' })), [[dir, 'deep-one.txt']], 'by name');
  assert.deepEqual(pairs(await hits({ content: 'SECRET WORDS' })).sort(),
    [[dir, 'deep-one.txt'], [dir, 'deep-two.txt']], 'by content');
  const twins = await hits({ name: 'deep-', duplicates: true });
  assert.deepEqual(twins.map((h) => [h.n, h.g]).sort(), [['deep-one.txt', 1], ['deep-two.txt', 1]], 'hashed');

  const served = await get('/api/file', `${dir}/deep-one.txt`);
  assert.equal(served.status, 200);
  assert.equal(served.body.toString(), `the ${SECRET} at the bottom`);
});
