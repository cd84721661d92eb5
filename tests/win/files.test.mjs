// /api/info and /api/ls of the real Seekwell.exe under Wine: drive roots,
// the places under the Windows home folder, and folder listings with the
// hidden attribute and links of a Windows file system; the recycle bin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { prefix, root, startHeldSeekwell } from './helpers.mjs';
import { unpackedHits } from '../api/helpers.mjs';

const driveC = join(prefix, 'drive_c');
const tree = mkdtempSync(join(driveC, 'sk-files-'));
const winTree = `C:\\${basename(tree)}`;
let page;
let stop;

before(async () => {
  const pick = join(tree, 'pick');
  for (const name of ['b', 'A', '.git', 'Secret', 'Zeta', 'eagle', 'sub']) mkdirSync(join(pick, name), { recursive: true });
  symlinkSync(join(pick, 'A'), join(pick, 'linked'));
  writeFileSync(join(pick, 'c.txt'), 'x');
  const hidden = spawnSync(join(root, 'scripts', 'wine'), ['cmd', '/c', 'attrib', '+h', `${winTree}\\pick\\Secret`], {
    env: { ...process.env, WINEPREFIX: prefix },
  });
  assert.equal(hidden.status, 0, 'attrib +h');
  ({ page, stop } = await startHeldSeekwell());
});

after(async () => {
  await stop?.();
  rmSync(tree, { recursive: true, force: true });
});

async function call(route) {
  const res = await fetch(`${page.base}${route}`, { headers: { 'X-Token': page.token } });
  assert.equal(res.status, 200, route);
  return res.text();
}

// The letters the prefix maps to a folder that exists, as the program
// should find them.
function prefixDrives() {
  return readdirSync(join(prefix, 'dosdevices'))
    .filter((name) => /^[a-z]:$/.test(name))
    .filter((name) => {
      try {
        return statSync(join(prefix, 'dosdevices', name)).isDirectory();
      } catch {
        return false;
      }
    })
    .map((name) => `${name[0].toUpperCase()}:\\`)
    .sort();
}

test('info lists the ready drives in letter order and the places under the Windows home folder', async () => {
  const text = await call('/api/info');
  const info = JSON.parse(text);
  assert.deepEqual(Object.keys(info), ['app', 'drives', 'home', 'places', 'preview', 'version', 'website']);
  assert.equal(info.app, 'Tarnwick Seekwell');
  assert.equal(info.version, '1.3.0');
  assert.deepEqual(info.drives, prefixDrives());
  assert.ok(info.drives.includes('C:\\'));
  assert.match(info.home, /^C:\\users\\[^\\]+$/i);
  // Wine makes some of these links to Unix folders; links are followed.
  const profile = join(driveC, 'users', info.home.split('\\').pop());
  const existing = ['Desktop', 'Documents', 'Downloads', 'Pictures', 'Videos', 'Music'].filter((name) => {
    try {
      return statSync(join(profile, name)).isDirectory();
    } catch {
      return false;
    }
  });
  assert.deepEqual(info.places, existing.map((name) => ({ name, path: `${info.home}\\${name}` })));
});

test('ls lists visible real folders, cleans the path and names the parent', async () => {
  const listing = { dirs: ['A', 'b', 'eagle', 'sub', 'Zeta'], parent: winTree, path: `${winTree}\\pick` };
  const rows = [
    { name: 'no path', query: '', body: { dirs: prefixDrives(), parent: '', path: '' } },
    { name: 'folder without hidden, dot, linked or file entries', query: `${winTree}\\pick`, body: listing },
    { name: 'forward slashes and doubled separators', query: `C:/${basename(tree)}//pick/`, body: listing },
    { name: 'empty folder', query: `${winTree}\\pick\\sub`, body: { dirs: [], parent: `${winTree}\\pick`, path: `${winTree}\\pick\\sub` } },
  ];
  for (const row of rows) {
    const query = row.query ? `?path=${encodeURIComponent(row.query)}` : '';
    assert.equal(await call(`/api/ls${query}`), `${JSON.stringify(row.body)}\n`, row.name);
  }

  const driveRoot = JSON.parse(await call(`/api/ls?path=${encodeURIComponent('C:\\')}`));
  assert.deepEqual([driveRoot.path, driveRoot.parent], ['C:\\', ''], 'a drive root has no parent');
  assert.ok(driveRoot.dirs.includes(basename(tree)), 'the drive root lists its folders');

  const missing = `${winTree}/missing\\`;
  const failed = JSON.parse(await call(`/api/ls?path=${encodeURIComponent(missing)}`));
  assert.deepEqual(Object.keys(failed), ['dirs', 'error', 'path']);
  assert.deepEqual(failed.dirs, []);
  assert.equal(failed.path, missing, 'the path as given');
  assert.ok(failed.error.startsWith(`open ${missing}: `) && failed.error.length > `open ${missing}: `.length, failed.error);
});

// Runs one search to its end; the hits of all result events, taken out of
// their packed form when `packed`.
async function searchHits(criteria, { packed = false } = {}) {
  const route = `/api/search?${packed ? 'packed=1&' : ''}q=${encodeURIComponent(JSON.stringify(criteria))}`;
  const text = await call(route);
  const events = text.split('\n\n').filter((block) => block.startsWith('event: ')).map((block) => {
    const [, event, data] = block.match(/^event: (.*)\ndata: (.*)$/);
    return { event, data: JSON.parse(data) };
  });
  assert.equal(events.at(-1).event, 'done', route);
  const batches = events.filter((e) => e.event === 'r').map((e) => e.data);
  return packed ? unpackedHits(batches) : batches.flat();
}

test('a tree whose deepest file path passes 400 characters is searched, read, served and hashed', async () => {
  const name = 'level-'.padEnd(60, 'x');
  let unixDir = join(tree, 'deep');
  let winDir = `${winTree}\\deep`;
  while (winDir.length <= 400) {
    unixDir = join(unixDir, name);
    winDir += `\\${name}`;
  }
  mkdirSync(unixDir, { recursive: true });
  for (const file of ['deep-one.txt', 'deep-two.txt']) writeFileSync(join(unixDir, file), 'Ärger at the bottom');
  const roots = [`${winTree}\\deep`];
  const pairs = (hits) => hits.map((h) => [h.d, h.n]).sort();
  const both = [[winDir, 'deep-one.txt'], [winDir, 'deep-two.txt']];

  assert.deepEqual(pairs(await searchHits({ roots, subfolders: true, name: 'deep-' })), both, 'by name');
  assert.deepEqual(pairs(await searchHits({ roots, subfolders: true, name: 'deep-' }, { packed: true })), both, 'packed');
  assert.deepEqual(pairs(await searchHits({ roots, subfolders: true, content: 'ärger AT' })), both, 'by content');
  const twins = await searchHits({ roots, subfolders: true, name: 'deep-', duplicates: true });
  assert.deepEqual(twins.map((h) => [h.n, h.g]).sort(), [['deep-one.txt', 1], ['deep-two.txt', 1]], 'hashed');
  assert.equal(await call(`/api/file?path=${encodeURIComponent(`${winDir}\\deep-one.txt`)}`), 'Ärger at the bottom');
});

// Wine 8's shell file operation carries out no deletion, so a file is
// either recycled or left where it was with the reason; never lost.
test('trash moves a file to the recycle bin or leaves it with a reason, and refuses a missing one', async () => {
  const bin = join(tree, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'go.txt'), 'g');
  const asked = ['go.txt', 'gone.txt'].map((name) => `${winTree}\\bin\\${name}`);
  const res = await fetch(`${page.base}/api/trash`, {
    method: 'POST', headers: { 'X-Token': page.token }, body: JSON.stringify({ paths: asked }),
  });
  assert.equal(res.status, 200);
  const [file, missing] = (await res.json()).results;
  assert.equal(file.path, asked[0]);
  const stayed = readdirSync(bin).includes('go.txt');
  if (file.ok) {
    assert.ok(!stayed, 'said moved, but still there');
  } else {
    assert.match(file.error, /recycle bin/, 'left in place with the reason');
    assert.ok(stayed, `failed (${file.error}) and yet gone`);
  }
  assert.deepEqual(missing, { path: asked[1], ok: false, error: 'no such file or folder' });
});
