// Moving files to the recycle bin on the real Linux binary: the freedesktop
// trash of a private XDG_DATA_HOME, through gio when it is on PATH and
// through the program's own mover when it is not.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  mkdirSync, writeFileSync, readFileSync, readdirSync, symlinkSync, existsSync, statSync, rmSync, mkdtempSync,
  lstatSync,
} from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startApp, scratchDir, privateEnv, request } from './helpers.mjs';

const apps = [];
after(() => apps.forEach((a) => a.proc.kill()));

function hasGio() {
  try {
    execFileSync('sh', ['-c', 'command -v gio'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// The two ways the program moves an item: PATH as it is (gio), or a PATH
// that holds no program at all (the program's own mover).
const BODIES = [
  { name: 'gio', path: () => process.env.PATH, skip: !hasGio() && 'gio is not installed' },
  { name: 'own mover', path: () => scratchDir('sk-trash-nopath-') },
];

async function trashApp(body) {
  const home = scratchDir('sk-trash-');
  const data = join(home, 'data');
  const env = privateEnv(home, { XDG_DATA_HOME: data, TZ: 'UTC', PATH: body.path() });
  const a = await startApp({ env });
  apps.push(a);
  return { ...a, home, trash: join(data, 'Trash') };
}

async function trash(a, paths, method = 'POST') {
  const res = await request(`${a.base}/api/trash`, {
    method, headers: { 'X-Token': a.token }, body: JSON.stringify({ paths }),
  });
  return { status: res.status, text: res.body.toString(), json: () => JSON.parse(res.body.toString()) };
}

// The path a .trashinfo records, its percent-encoding undone byte by byte
// (a name need not be UTF-8), and its deletion date.
function readInfo(file) {
  const text = readFileSync(file, 'latin1');
  const lines = text.split('\n');
  assert.equal(lines[0], '[Trash Info]', file);
  const value = (key) => lines.find((l) => l.startsWith(key + '='))?.slice(key.length + 1);
  const encoded = value('Path');
  assert.match(encoded, /^[A-Za-z0-9\-._~/%]*$/, `${file}: Path is percent-encoded`);
  const bytes = Buffer.from(encoded.replace(/%([0-9A-F]{2})/gi, (_, h) => String.fromCharCode(parseInt(h, 16))), 'latin1');
  return { path: bytes, date: value('DeletionDate') };
}

// The trash's items: name in files/ → the info that names it.
function trashed(trashDir) {
  const items = new Map();
  for (const name of readdirSync(join(trashDir, 'files'), { encoding: 'buffer' })) {
    const info = Buffer.concat([Buffer.from(join(trashDir, 'info') + '/'), name, Buffer.from('.trashinfo')]);
    items.set(name.toString('latin1'), readInfo(info));
  }
  return items;
}

for (const body of BODIES) {
  test(`files and folders go to the trash with their path and date recorded (${body.name})`, { skip: body.skip }, async () => {
    const a = await trashApp(body);
    const src = join(a.home, 'found');
    mkdirSync(join(src, 'twin'), { recursive: true });
    const odd = Buffer.concat([Buffer.from(join(src, 'caf')), Buffer.from([0xe9]), Buffer.from('.txt')]);
    const rows = [
      { name: 'plain file', path: join(src, 'report.pdf'), make: (p) => writeFileSync(p, 'pdf') },
      { name: 'spaces, percent and hash', path: join(src, 'a b%20#1.txt'), make: (p) => writeFileSync(p, 'x') },
      { name: 'folder with content', path: join(src, 'album'), make: (p) => { mkdirSync(p); writeFileSync(join(p, 'in.jpg'), 'j'); } },
      { name: 'same name as the first', path: join(src, 'twin', 'report.pdf'), make: (p) => writeFileSync(p, 'twin') },
    ];
    for (const r of rows) r.make(r.path);
    writeFileSync(odd, 'not utf-8');
    const before = Date.now();
    const res = await trash(a, [...rows.map((r) => r.path), { path64: odd.toString('base64') }]);
    assert.equal(res.status, 200, res.text);
    const results = res.json().results;
    assert.equal(results.length, rows.length + 1);
    rows.forEach((r, i) => {
      assert.deepEqual(results[i], { path: r.path, ok: true, error: '' }, r.name);
      assert.ok(!existsSync(r.path), `${r.name}: left its place`);
    });
    assert.equal(results[rows.length].ok, true, 'non-UTF-8 name');
    assert.equal(Buffer.from(results[rows.length].path64, 'base64').compare(odd), 0, 'non-UTF-8 name answered by its bytes');
    assert.ok(!existsSync(odd), 'non-UTF-8 name: left its place');

    const items = trashed(a.trash);
    assert.equal(items.size, rows.length + 1, [...items.keys()].join(', '));
    const byPath = new Map([...items].map(([name, info]) => [info.path.toString('latin1'), { name, ...info }]));
    for (const r of rows) {
      const item = byPath.get(Buffer.from(r.path).toString('latin1'));
      assert.ok(item, `${r.name}: recorded with its path`);
      const kept = join(a.trash, 'files', item.name);
      assert.equal(statSync(kept).isDirectory(), r.name.startsWith('folder'), `${r.name}: kept as it was`);
      assert.match(item.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/, r.name);
      const at = Date.parse(item.date + 'Z');
      assert.ok(at >= before - 2000 && at <= Date.now() + 2000, `${r.name}: deleted now, not ${item.date}`);
    }
    assert.ok(byPath.has(odd.toString('latin1')), 'non-UTF-8 name recorded by its bytes');
    assert.equal(readFileSync(join(a.trash, 'files', byPath.get(Buffer.from(rows[3].path).toString('latin1')).name), 'utf8'), 'twin',
      'a second item of the same name is kept beside the first');
  });

  test(`what is not an existing file or folder is refused and left alone (${body.name})`, { skip: body.skip }, async () => {
    const a = await trashApp(body);
    const src = join(a.home, 'found');
    mkdirSync(src);
    const kept = join(src, 'kept.txt');
    writeFileSync(kept, 'k');
    const link = join(src, 'link');
    symlinkSync(kept, link);
    const rows = [
      { name: 'missing file', path: join(src, 'gone.txt'), error: /no such/ },
      { name: 'symbolic link', path: link, error: /link/ },
      { name: 'relative path', path: 'kept.txt', error: /absolute/ },
      { name: 'empty path', path: '', error: /absolute/ },
      { name: 'NUL inside', path: kept + '\0x', error: /absolute/ },
      { name: 'device', path: '/dev/null', error: /not a regular file or folder/ },
    ];
    const moved = join(src, 'moved.txt');
    writeFileSync(moved, 'm');
    const res = await trash(a, [...rows.map((r) => r.path), moved]);
    assert.equal(res.status, 200, res.text);
    const results = res.json().results;
    rows.forEach((r, i) => {
      assert.equal(results[i].ok, false, r.name);
      assert.match(results[i].error, r.error, r.name);
    });
    assert.equal(results[rows.length].ok, true, 'a good item among refused ones still goes');
    assert.ok(lstatSync(link).isSymbolicLink() && existsSync(kept) && existsSync('/dev/null'), 'refused items stay');
    assert.ok(!existsSync(moved));
  });
}

test('the route takes POST with a list of paths alone', async () => {
  const a = await trashApp(BODIES[1]);
  const file = join(a.home, 'stay.txt');
  writeFileSync(file, 's');
  const cases = [
    { name: 'GET', method: 'GET', body: { paths: [file] }, status: 405 },
    { name: 'no list', body: {}, status: 400 },
    { name: 'list of numbers', body: { paths: [1] }, status: 400 },
    { name: 'not base64', body: { paths: [{ path64: '!!' }] }, status: 400 },
    { name: 'not JSON', body: 'paths', status: 400 },
  ];
  for (const c of cases) {
    const res = await request(`${a.base}/api/trash`, {
      method: c.method || 'POST', headers: { 'X-Token': a.token },
      body: typeof c.body === 'string' ? c.body : JSON.stringify(c.body),
    });
    assert.equal(res.status, c.status, c.name);
  }
  assert.ok(existsSync(file), 'nothing was moved');
});

// /dev/shm is a file system of its own on most Linux machines: an item
// there goes to that file system's own trash, never across to the home's.
test('an item on another file system goes to that file system\'s trash', {
  skip: !existsSync('/dev/shm') || statSync('/dev/shm').dev === statSync(scratchDir()).dev ? 'no second file system' : false,
}, async () => {
  const a = await trashApp(BODIES[1]);
  const trashDir = `/dev/shm/.Trash-${process.getuid()}`;
  const made = !existsSync(trashDir);
  const folder = mkdtempSync('/dev/shm/sk-trash-');
  const file = join(folder, 'elsewhere.txt');
  writeFileSync(file, 'e');
  try {
    const res = await trash(a, [file]);
    assert.deepEqual(res.json().results, [{ path: file, ok: true, error: '' }]);
    assert.ok(!existsSync(join(a.trash, 'files', 'elsewhere.txt')), 'not moved into the home trash');
    const name = readdirSync(join(trashDir, 'files')).find((n) => n.startsWith('elsewhere.txt'));
    assert.ok(name, 'kept in the trash of its file system');
    assert.equal(statSync(trashDir).mode & 0o777, 0o700);
    const info = readInfo(join(trashDir, 'info', name + '.trashinfo'));
    assert.equal(info.path.toString(), file.slice('/dev/shm/'.length), 'recorded relative to the top of its file system');
    rmSync(join(trashDir, 'files', name));
    rmSync(join(trashDir, 'info', name + '.trashinfo'));
  } finally {
    rmSync(folder, { recursive: true, force: true });
    if (made) rmSync(trashDir, { recursive: true, force: true });
  }
});
