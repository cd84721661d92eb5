// Places, folder listing, opening and CSV export on the real Linux binary.
// Opening goes to recording stand-ins for xdg-open and dbus-send placed
// first on PATH, so no real program is started.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  mkdirSync, writeFileSync, readFileSync, readdirSync, symlinkSync, utimesSync, chmodSync, existsSync, statSync,
} from 'node:fs';
import { userInfo } from 'node:os';
import { join, dirname, basename } from 'node:path';
import { startApp, scratchDir, privateEnv, binary, recordedLines } from './helpers.mjs';

// Local time of every app here: five and a half hours east of UTC, no
// summer time, a zone the C library reads without a zone database.
const ZONE = 'SKT-05:30';
const ZONE_OFFSET_MS = 330 * 60000;

const apps = [];
after(() => apps.forEach((a) => a.proc.kill()));

// A private home and the environment around it: no Windows home, the
// user-dirs configuration under the home, calls recorded to `record`.
function filesEnv(home, extra = {}) {
  const env = privateEnv(home, {
    TZ: ZONE,
    XDG_CONFIG_HOME: join(home, '.config'),
    SK_FAKE_RECORD: join(home, 'calls.jsonl'),
    PATH: `${standIns().withDBus}:${process.env.PATH}`,
    ...extra,
  });
  for (const name of ['USERPROFILE', 'XDG_DOCUMENTS_DIR']) if (!(name in extra)) delete env[name];
  return env;
}

async function app(env) {
  const a = await startApp({ env });
  apps.push(a);
  return a;
}

// One folder with xdg-open and dbus-send, one with xdg-open only. Each
// appends its name and arguments as one JSON line to $SK_FAKE_RECORD;
// dbus-send exits with $SK_FAKE_DBUS_EXIT (0 when unset).
let standInFolders;
function standIns() {
  if (standInFolders) return standInFolders;
  const script = `#!${process.execPath}
const fs = require('node:fs');
const name = require('node:path').basename(process.argv[1]);
fs.appendFileSync(process.env.SK_FAKE_RECORD, JSON.stringify([name, ...process.argv.slice(2)]) + '\\n');
process.exit(name === 'dbus-send' ? Number(process.env.SK_FAKE_DBUS_EXIT || 0) : 0);
`;
  const root = scratchDir('sk-files-bin-');
  standInFolders = { withDBus: join(root, 'with-dbus'), withoutDBus: join(root, 'without-dbus') };
  for (const [folder, names] of [[standInFolders.withDBus, ['xdg-open', 'dbus-send']], [standInFolders.withoutDBus, ['xdg-open']]]) {
    mkdirSync(folder);
    for (const name of names) {
      writeFileSync(join(folder, name), script);
      chmodSync(join(folder, name), 0o755);
    }
  }
  return standInFolders;
}

function recorded(env) {
  return recordedLines(env.SK_FAKE_RECORD);
}

async function waitFor(check, what, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function call(a, route, { method = 'GET', body } = {}) {
  const res = await fetch(`${a.base}${route}`, { method, body, headers: { 'X-Token': a.token } });
  assert.equal(res.status, 200, route);
  assert.equal(res.headers.get('content-type'), 'application/json', route);
  return res.text();
}

// Runs a search to its end; the hits in the order they arrived.
async function search(a, criteria) {
  const res = await fetch(`${a.base}/api/search?q=${encodeURIComponent(JSON.stringify(criteria))}`, { headers: { 'X-Token': a.token } });
  const events = (await res.text()).split('\n\n').filter(Boolean).map((block) => {
    const [, event, data] = block.match(/^event: (.*)\ndata: (.*)$/);
    return { event, data: JSON.parse(data) };
  });
  assert.equal(events.at(-1).event, 'done', JSON.stringify(criteria));
  return events.filter((e) => e.event === 'r').flatMap((e) => e.data);
}

const exportNow = async (a) => JSON.parse(await call(a, '/api/export', { method: 'POST', body: '{}' }));

// ---- places and listing ------------------------------------------------------

test('info names the app, the drives, the home folder and the places that exist, in their order', async () => {
  const elsewhere = scratchDir('sk-files-elsewhere-');
  const rows = [
    {
      name: 'some places missing, one a link, one a file',
      prepare(home) {
        mkdirSync(join(home, 'Desktop'));
        symlinkSync(elsewhere, join(home, 'Documents'));
        writeFileSync(join(home, 'Downloads'), 'a file, not a folder');
        mkdirSync(join(home, 'Pictures'));
        symlinkSync(join(home, 'gone'), join(home, 'Videos'));
        mkdirSync(join(home, 'Music'));
        return { homeVar: {}, places: ['Desktop', 'Documents', 'Pictures', 'Music'] };
      },
    },
    {
      name: 'the Windows home variable wins',
      prepare(home) {
        const profile = join(home, 'profile');
        mkdirSync(join(profile, 'Videos'), { recursive: true });
        mkdirSync(join(home, 'Desktop'));
        return { homeVar: { USERPROFILE: profile }, home: profile, places: ['Videos'] };
      },
    },
    {
      name: 'no home variable: the home the user database gives',
      prepare() {
        const home = userInfo().homedir;
        const places = ['Desktop', 'Documents', 'Downloads', 'Pictures', 'Videos', 'Music']
          .filter((name) => statSync(join(home, name), { throwIfNoEntry: false })?.isDirectory());
        return { homeVar: { HOME: '' }, home, places };
      },
    },
  ];
  for (const row of rows) {
    const home = scratchDir('sk-files-home-');
    const { homeVar, home: shown = home, places } = row.prepare(home);
    const text = await call(await app(filesEnv(home, homeVar)), '/api/info');
    const info = JSON.parse(text);
    assert.deepEqual(Object.keys(info), ['app', 'drives', 'home', 'places', 'preview', 'version', 'website'], row.name);
    assert.deepEqual(info, {
      app: 'Tarnwick Seekwell',
      drives: ['/'],
      home: shown,
      places: places.map((name) => ({ name, path: join(shown, name) })),
      preview: info.preview,
      version: '1.3.0',
      website: info.website,
    }, row.name);
    assert.match(info.website, /^https:\/\/[^/]+$/, row.name);
    assert.ok(text.endsWith('}\n'), row.name);
  }
});

test('ls lists the visible real sub-folders, sorted by lower-cased bytes, or the drives', async () => {
  const tree = scratchDir('sk-files-ls-');
  const pick = join(tree, 'pick');
  for (const name of ['b', 'A', '.git', 'Zeta', 'eagle', 'Émile', 'été', 'sub']) mkdirSync(join(pick, name), { recursive: true });
  symlinkSync(join(pick, 'A'), join(pick, 'linked'));
  writeFileSync(join(pick, 'c.txt'), 'x');
  const a = await app(filesEnv(scratchDir('sk-files-home-')));
  const listing = { dirs: ['A', 'b', 'eagle', 'sub', 'Zeta', 'Émile', 'été'], parent: tree, path: pick };
  const rows = [
    { name: 'no path', query: '', body: { dirs: ['/'], parent: '', path: '' } },
    { name: 'empty path', query: '?path=', body: { dirs: ['/'], parent: '', path: '' } },
    { name: 'folder', query: `?path=${encodeURIComponent(pick)}`, body: listing },
    { name: 'untidy path is cleaned', query: `?path=${encodeURIComponent(`${tree}//pick/./`)}`, body: listing },
    { name: 'first of repeated values', query: `?path=${encodeURIComponent(pick)}&path=%2Fnope`, body: listing },
    { name: 'empty folder', query: `?path=${encodeURIComponent(join(pick, 'sub'))}`, body: { dirs: [], parent: pick, path: join(pick, 'sub') } },
    {
      name: 'missing folder keeps the path as given and has no parent',
      query: `?path=${encodeURIComponent(`${tree}//missing/`)}`,
      body: { dirs: [], error: `open ${tree}//missing/: No such file or directory`, path: `${tree}//missing/` },
    },
    {
      name: 'a file is not a folder',
      query: `?path=${encodeURIComponent(join(pick, 'c.txt'))}`,
      body: { dirs: [], error: `open ${join(pick, 'c.txt')}: Not a directory`, path: join(pick, 'c.txt') },
    },
  ];
  for (const row of rows) {
    assert.equal(await call(a, `/api/ls${row.query}`), `${JSON.stringify(row.body)}\n`, row.name);
  }
  const root = JSON.parse(await call(a, `/api/ls?path=%2F`));
  assert.deepEqual([root.path, root.parent], ['/', ''], 'the root has no parent');
  assert.ok(root.dirs.includes('tmp'), 'the root lists its folders');
});

// ---- open ---------------------------------------------------------------------

test('open hands the path to xdg-open or the file manager, and refuses what it must not pass on', async () => {
  const showItems = (uri) => ['dbus-send', '--session', '--print-reply', '--reply-timeout=8000',
    '--dest=org.freedesktop.FileManager1', '--type=method_call', '/org/freedesktop/FileManager1',
    'org.freedesktop.FileManager1.ShowItems', `array:string:${uri}`, 'string:'];
  const fileManagers = [
    { name: 'the file manager answers', env: {}, shows: (uri) => [showItems(uri)] },
    { name: 'the file manager fails', env: { SK_FAKE_DBUS_EXIT: '1' }, shows: (uri, folder) => [showItems(uri), ['xdg-open', folder]] },
    { name: 'no dbus-send', env: { PATH: standIns().withoutDBus }, shows: (uri, folder) => [['xdg-open', folder]] },
  ];
  const rows = [
    { name: 'secure address', body: { path: 'https://example.test/a?b=c', mode: 'url' }, calls: [['xdg-open', 'https://example.test/a?b=c']] },
    { name: 'plain-text address', body: { path: 'http://example.test/', mode: 'url' }, calls: [] },
    { name: 'secure scheme in capitals', body: { path: 'HTTPS://example.test/', mode: 'url' }, calls: [] },
    { name: 'a path in url mode', body: { path: '/tmp/x.txt', mode: 'url' }, calls: [] },
    { name: 'file mode', body: { path: '/tmp/my report.pdf', mode: 'file' }, calls: [['xdg-open', '/tmp/my report.pdf']] },
    { name: 'no mode', body: { path: '/tmp/no-mode.txt' }, calls: [['xdg-open', '/tmp/no-mode.txt']] },
    { name: 'unknown mode', body: { path: '/tmp/other', mode: 'Folder' }, calls: [['xdg-open', '/tmp/other']] },
    { name: 'a path read as an option', body: { path: '--version', mode: 'file' }, calls: [] },
    { name: 'a path of the wrong type', body: { path: ['/tmp/x'], mode: 'file' }, calls: [] },
    { name: 'a body that is not JSON', body: 'not json', calls: [] },
    { name: 'an empty body', body: '', calls: [] },
    { name: 'a relative path shown in its folder', body: { path: 'docs/x.txt', mode: 'folder' }, calls: [] },
    { name: 'a relative path opened', body: { path: 'etc/passwd', mode: 'file' }, calls: [] },
    { name: 'the working folder opened', body: { path: '.' }, calls: [] },
    { name: 'a NUL in the middle', body: { path: '/tmp/a\u0000/etc', mode: 'file' }, calls: [] },
    { name: 'a NUL before an extension shown in its folder', body: { path: '/etc/passwd\u0000.txt', mode: 'folder' }, calls: [] },
    {
      name: 'shown in its folder',
      body: { path: '/tmp/a dir/a,b 100%"q".txt', mode: 'folder' },
      shown: ['file:///tmp/a%20dir/a%2Cb%20100%25%22q%22.txt', '/tmp/a dir'],
    },
  ];
  for (const manager of fileManagers) {
    const env = filesEnv(scratchDir('sk-files-home-'), manager.env);
    const a = await app(env);
    const want = [];
    // One row at a time, each waiting for its calls, so the record is in
    // row order; a call a row must not make shows up as one too many.
    for (const row of rows) {
      const body = typeof row.body === 'string' ? row.body : JSON.stringify(row.body);
      assert.equal(await call(a, '/api/open', { method: 'POST', body }), '{"ok":true}\n', row.name);
      want.push(...(row.shown ? manager.shows(...row.shown) : row.calls));
      await waitFor(() => recorded(env).length >= want.length, `${manager.name}: ${row.name}`);
    }
    const last = 'https://example.test/last';
    await call(a, '/api/open', { method: 'POST', body: JSON.stringify({ path: last, mode: 'url' }) });
    await waitFor(() => recorded(env).some((c) => c[1] === last), 'the last call');
    assert.deepEqual(recorded(env), [...want, ['xdg-open', last]], manager.name);
  }
});

// ---- export -----------------------------------------------------------------

const two = (n) => String(n).padStart(2, '0');
function local(ms) {
  const d = new Date(ms + ZONE_OFFSET_MS);
  return { Y: d.getUTCFullYear(), M: two(d.getUTCMonth() + 1), D: two(d.getUTCDate()), h: two(d.getUTCHours()), m: two(d.getUTCMinutes()), s: two(d.getUTCSeconds()) };
}
const csvTime = (ms) => { const t = local(ms); return `${t.Y}-${t.M}-${t.D} ${t.h}:${t.m}`; };
const stampOf = (ms) => { const t = local(ms); return `${t.Y}-${t.M}-${t.D}-${t.h}${t.m}${t.s}`; };
const csvField = (s) => (s !== '' && /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]|[",\r\n]/.test(s) ? `"${s.replaceAll('"', '""')}"` : s);

function expectedCsv(hits) {
  const lines = hits.some((h) => h.l);
  const records = [['Name', 'Folder', 'Full path', 'Size (bytes)', 'Modified', 'Created', 'Duplicate group',
    ...(lines ? ['First match'] : [])]];
  for (const h of hits) {
    records.push([h.n, h.d, join(h.d, h.n), String(h.s), csvTime(h.m), csvTime(h.c), h.g > 0 ? String(h.g) : '',
      ...(lines ? [h.l] : [])]);
  }
  return `\ufeff${records.map((r) => `${r.map(csvField).join(',')}\n`).join('')}`;
}

// The stamps of every second from `from` to `to`, as export names carry them.
function stampsBetween(from, to) {
  const stamps = [];
  for (let s = Math.floor(from / 1000) * 1000; s <= to; s += 1000) stamps.push(stampOf(s));
  return stamps;
}

const exportTree = scratchDir('sk-files-export-');
const plainModified = Date.UTC(2021, 2, 4, 5, 6, 59, 999);  // 10:36 in the test zone
function exportFolders() {
  const names = join(exportTree, 'names');
  if (existsSync(names)) return { names, dups: join(exportTree, 'dups') };
  mkdirSync(join(names, 'sub'), { recursive: true });
  for (const name of ['plain.txt', 'a,b.txt', ' lead.txt', 'say "hi".txt', 'two\nlines.txt', 'été.txt']) writeFileSync(join(names, name), 'hello');
  utimesSync(join(names, 'plain.txt'), new Date(plainModified), new Date(plainModified));
  utimesSync(join(names, 'été.txt'), new Date(-1500), new Date(-1500));
  const dups = join(exportTree, 'dups');
  mkdirSync(dups);
  for (const [name, body] of [['a1.bin', 'same'], ['a2.bin', 'same'], ['big1.bin', 'B'.repeat(99)], ['big2.bin', 'B'.repeat(99)], ['odd.bin', 'other']]) writeFileSync(join(dups, name), body);
  return { names, dups };
}

test('export without a finished search says there is nothing to export', async () => {
  const a = await app(filesEnv(scratchDir('sk-files-home-')));
  assert.equal(await call(a, '/api/export', { method: 'POST', body: '{}' }), '{"error":"No results to export","ok":false}\n');
});

const fileUri = (path) => `file://${[...Buffer.from(path)].map((b) => {
  const c = String.fromCharCode(b);
  return /[A-Za-z0-9\-._~/]/.test(c) ? c : `%${b.toString(16).toUpperCase().padStart(2, '0')}`;
}).join('')}`;

test('export writes the hits of the last search, byte for byte, and shows the file selected', async () => {
  const { names, dups } = exportFolders();
  const home = scratchDir('sk-files-home-');
  mkdirSync(join(home, 'Documents'));
  const env = filesEnv(home);
  const a = await app(env);
  const rows = [
    {
      name: 'names that need quoting, a folder, local times',
      criteria: { roots: [names], folders: true },
      lines: {
        'modified time in local time, seconds cut off': `\nplain.txt,${names},${names}/plain.txt,5,2021-03-04 10:36,`,
        'a time before 1970 rounds down': `\nété.txt,${names},${names}/été.txt,5,1970-01-01 05:29,`,
        'a folder has size 0': `\nsub,${names},${names}/sub,0,`,
        'a line feed is quoted': `\n"two\nlines.txt",`,
      },
    },
    { name: 'duplicate groups', criteria: { roots: [dups], duplicates: true }, lines: { 'group 2': `/a2.bin,4,` } },
    {
      name: 'a text inside files: the first match ends each record',
      criteria: { roots: [names], content: 'HELLO' },
      lines: { 'the header': 'Duplicate group,First match\n', 'the line after an empty group': ',,hello\n' },
    },
  ];
  for (const row of rows) {
    const hits = await search(a, row.criteria);
    const before = Date.now();
    const reply = await exportNow(a);
    const after = Date.now();
    assert.deepEqual(Object.keys(reply), ['ok', 'path'], row.name);
    assert.equal(dirname(reply.path), join(home, 'Documents'), row.name);
    const stamp = basename(reply.path).match(/^Seekwell-(\d{4}-\d\d-\d\d-\d{6})(?: \(\d+\))?\.csv$/)?.[1];
    assert.ok(stampsBetween(before, after).includes(stamp), `${row.name}: ${basename(reply.path)} is named after the local time`);
    const text = readFileSync(reply.path, 'utf8');
    assert.equal(text, expectedCsv(hits), row.name);
    for (const [what, line] of Object.entries(row.lines)) assert.ok(text.includes(line), `${row.name}: ${what}`);
    await waitFor(() => recorded(env).some((c) => c.includes(`array:string:${fileUri(reply.path)}`)), `${row.name}: the file shown selected`);
  }
});

test('export picks the Documents folder, else the home folder', async () => {
  const rows = [
    { name: 'Documents under the home folder', prepare: (home) => { mkdirSync(join(home, 'Documents')); return join(home, 'Documents'); } },
    { name: 'no Documents: the home folder itself', prepare: (home) => home },
    {
      name: 'the user-dirs configuration',
      prepare(home) {
        mkdirSync(join(home, 'Papers'));
        mkdirSync(join(home, 'Documents'));
        mkdirSync(join(home, '.config'));
        writeFileSync(join(home, '.config', 'user-dirs.dirs'), 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Papers"\n');
        return join(home, 'Papers');
      },
    },
    {
      name: 'a configured folder that is missing',
      prepare(home) {
        mkdirSync(join(home, 'Documents'));
        mkdirSync(join(home, '.config'));
        writeFileSync(join(home, '.config', 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Gone"\n');
        return join(home, 'Documents');
      },
    },
    {
      name: 'the XDG_DOCUMENTS_DIR variable',
      env: (home) => ({ XDG_DOCUMENTS_DIR: join(home, 'Var') }),
      prepare: (home) => { mkdirSync(join(home, 'Var')); return join(home, 'Var'); },
    },
  ];
  const { dups } = exportFolders();
  for (const row of rows) {
    const home = scratchDir('sk-files-home-');
    const folder = row.prepare(home);
    const a = await app(filesEnv(home, row.env?.(home)));
    await search(a, { roots: [dups] });
    const reply = await exportNow(a);
    assert.equal(reply.ok, true, row.name);
    assert.equal(dirname(reply.path), folder, row.name);
    assert.ok(existsSync(reply.path), row.name);
  }
});

// A second export in the same second used to empty and rewrite the first.
test('export never replaces a file: a taken name gets the next number before .csv', async () => {
  const home = scratchDir('sk-files-home-');
  const documents = join(home, 'Documents');
  mkdirSync(documents);
  const a = await app(filesEnv(home));
  const hits = await search(a, { roots: [exportFolders().dups] });
  // Every name the next seconds could take is held already, twice.
  const stamps = stampsBetween(Date.now(), Date.now() + 15000);
  for (const s of stamps) for (const suffix of ['', ' (2)']) writeFileSync(join(documents, `Seekwell-${s}${suffix}.csv`), 'earlier');
  const exports = await Promise.all([exportNow(a), exportNow(a)]);
  const taken = exports.map((r) => basename(r.path));
  for (const name of taken) assert.match(name, /^Seekwell-\d{4}-\d\d-\d\d-\d{6} \([34]\)\.csv$/);
  assert.notEqual(taken[0], taken[1], 'two exports at once get two names');
  for (const r of exports) assert.equal(readFileSync(r.path, 'utf8'), expectedCsv(hits), r.path);
  for (const s of stamps) for (const suffix of ['', ' (2)']) assert.equal(readFileSync(join(documents, `Seekwell-${s}${suffix}.csv`), 'utf8'), 'earlier');
});

test('export of the rows chosen writes the hits its runs number, and refuses runs of another list', async () => {
  const home = scratchDir('sk-files-home-');
  mkdirSync(join(home, 'Documents'));
  const a = await app(filesEnv(home));
  const hits = await search(a, { roots: [exportFolders().names], folders: true });
  const n = hits.length;
  const exportRuns = async (body) => JSON.parse(await call(a, '/api/export', { method: 'POST', body: JSON.stringify(body) }));
  const chosen = [
    { name: 'one run', runs: [[1, 2]], want: hits.slice(1, 3) },
    { name: 'two runs and a single hit', runs: [[0, 0], [2, 3], [n - 1, n - 1]], want: [hits[0], hits[2], hits[3], hits[n - 1]] },
    { name: 'every hit', runs: [[0, n - 1]], want: hits },
  ];
  for (const row of chosen) {
    const reply = await exportRuns({ runs: row.runs, of: n });
    assert.equal(reply.ok, true, row.name);
    assert.equal(readFileSync(reply.path, 'utf8'), expectedCsv(row.want), row.name);
  }
  const refused = [
    { name: 'another list\'s count', body: { runs: [[0, 1]], of: n + 1 } },
    { name: 'no count', body: { runs: [[0, 1]] } },
    { name: 'past the end', body: { runs: [[0, n]], of: n } },
    { name: 'backwards', body: { runs: [[2, 1]], of: n } },
    { name: 'overlapping', body: { runs: [[0, 2], [2, 3]], of: n } },
    { name: 'out of order', body: { runs: [[3, 3], [0, 0]], of: n } },
    { name: 'negative', body: { runs: [[-1, 0]], of: n } },
    { name: 'a fraction', body: { runs: [[0.5, 1]], of: n } },
    { name: 'texts', body: { runs: [['0', '1']], of: n } },
    { name: 'no runs', body: { runs: [], of: n } },
    { name: 'runs not a list', body: { runs: { constructor: [0, 1] }, of: n } },
  ];
  const before = readdirSync(join(home, 'Documents')).length;
  for (const row of refused) {
    const reply = await exportRuns(row.body);
    assert.deepEqual(reply, { error: 'The rows chosen are not those of the last search; search again', ok: false }, row.name);
  }
  assert.equal(readdirSync(join(home, 'Documents')).length, before, 'a refused export writes no file');
});

test('export reports a folder where the file cannot be created', async () => {
  const home = scratchDir('sk-files-home-');
  writeFileSync(join(home, 'Documents'), 'a file where the folder should be');
  const a = await app(filesEnv(home));
  await search(a, { roots: [exportFolders().dups] });
  const reply = await exportNow(a);
  assert.deepEqual(Object.keys(reply), ['error', 'ok']);
  assert.equal(reply.ok, false);
  assert.match(reply.error, new RegExp(`^open ${home}/Documents/Seekwell-[-0-9]+\\.csv: Not a directory$`));
});

// The export used to answer success whatever happened while writing. A
// file-size limit (with its signal ignored) makes the system refuse the
// write part-way, as a full disk does.
test('export reports a write that fails part-way and leaves no partial file', async () => {
  const home = scratchDir('sk-files-home-');
  mkdirSync(join(home, 'Documents'));
  const many = join(home, 'many');
  mkdirSync(many);
  for (let i = 0; i < 200; i++) writeFileSync(join(many, `a-rather-long-file-name-${i}.txt`), 'x');
  const env = filesEnv(home);
  const proc = spawn('sh', ['-c', 'trap "" XFSZ; exec prlimit --fsize=4096 "$0" --portable', binary], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = new URL(await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (chunk) => { out += chunk; if (out.includes('\n')) resolve(out.split('\n')[0]); });
    proc.on('exit', () => reject(new Error('the program ended before it gave its address')));
  }));
  const a = { proc, base: url.origin, token: new URLSearchParams(url.hash.slice(1)).get('t') };
  apps.push(a);
  assert.equal((await search(a, { roots: [many] })).length, 200);
  const reply = await exportNow(a);
  assert.deepEqual(Object.keys(reply), ['error', 'ok']);
  assert.equal(reply.ok, false);
  assert.match(reply.error, new RegExp(`^write ${home}/Documents/Seekwell-[-0-9]+\\.csv: File too large$`));
  assert.deepEqual(readdirSync(join(home, 'Documents')), [], 'the partial file is removed');
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(recorded(env), [], 'nothing is shown');
});
