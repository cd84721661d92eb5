// Seekwell.exe started from outside its install folder, under Wine: the
// setup routes install it, register it and launch the installed copy. A
// prefix of its own, with a home of its own, keeps the shortcuts and the
// registration away from other tests and from the real desktop.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';
import { root, build, waitFor, landedPage, unixPathOfFileUrl } from './helpers.mjs';

const home = mkdtempSync(join(tmpdir(), 'sk-wine-setup-'));
const prefix = join(home, 'prefix');
// The index stays off: a new installation's would cover every fixed drive,
// and Wine's Z: is the whole Unix file system.
const env = { SK_TEST_INDEX: 'off', ...process.env, HOME: home, WINEPREFIX: prefix, SK_FAKE_HOLD_MS: '30000' };
const wine = join(root, 'scripts', 'wine');
const edgeDir = join(prefix, 'drive_c', 'Program Files', 'Microsoft', 'Edge', 'Application');
const argsFile = join(edgeDir, 'args.txt');

after(() => {
  spawnSync('/usr/lib/wine/wineserver', ['-k'], { env });
  rmSync(home, { recursive: true, force: true });
});

function firstArg() {
  return existsSync(argsFile) ? readFileSync(argsFile, 'utf8').split(/\r?\n/)[0] : '';
}

function post(base, token, route, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(base + route, { method: 'POST', headers: { 'X-Token': token } }, (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve(JSON.parse(text)));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('setup installs Seekwell.exe with its shortcuts and registration, then launches the installed copy', async () => {
  spawnSync(wine, ['cmd', '/c', 'exit'], { env, stdio: 'ignore' });
  mkdirSync(edgeDir, { recursive: true });
  copyFileSync(join(build, 'tests', 'fake_browser.exe'), join(edgeDir, 'msedge.exe'));

  const setup = spawn(wine, [join(build, 'Seekwell.exe')], { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => setup.on('exit', (code) => resolve({ code, at: Date.now() })));
  const { base: origin, path, token } = await waitFor(() => landedPage(argsFile), 60000);
  assert.equal(path, '/setup.html');
  const launchArg = /^--app=file:\/\/\/C:\/users\/[^/]+\/AppData\/Roaming\/TarnwickSeekwell\/launch\/launch-[0-9a-f]{32}\.html$/i;
  assert.match(firstArg(), launchArg);
  assert.ok(!firstArg().includes(token), 'the command line does not hold the token');
  await waitFor(() => !existsSync(unixPathOfFileUrl(firstArg().slice('--app='.length), prefix)), 10000);

  const info = await post(origin, token, '/api/setup/info', '');
  assert.match(info.installDir, /^C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Tarnwick Seekwell$/i);
  assert.equal(info.installed, false);

  assert.deepEqual(await post(origin, token, '/api/setup/install', '{"desktop":true,"startMenu":true}'), { ok: true });
  const user = readdirSync(join(prefix, 'drive_c', 'users')).find((u) => u !== 'Public');
  const profile = join(prefix, 'drive_c', 'users', user);
  const installDir = join(profile, 'AppData', 'Local', 'Programs', 'Tarnwick Seekwell');
  assert.ok(readFileSync(join(installDir, 'Seekwell.exe')).equals(readFileSync(join(build, 'Seekwell.exe'))));
  assert.ok(existsSync(join(installDir, 'logo.png')));
  assert.ok(existsSync(join(profile, 'Desktop', 'Seekwell.lnk')), 'Desktop shortcut');
  const menu = join(profile, 'AppData', 'Roaming', 'Microsoft', 'Windows', 'Start Menu', 'Programs');
  for (const link of ['Seekwell.lnk', 'Uninstall Seekwell.lnk'])
    assert.ok(existsSync(join(menu, 'Tarnwick Seekwell', link)), `Start menu: ${link}`);
  const key = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarnwickSeekwell';
  const listed = spawnSync(wine, ['reg', 'query', key, '/v', 'UninstallString'], { env, encoding: 'utf8' }).stdout;
  const uninstallString = /UninstallString\s+REG_SZ\s+"C:\\users\\[^\\]+\\AppData\\Local\\Programs\\Tarnwick Seekwell\\Seekwell\.exe" --uninstall/i;
  assert.match(listed, uninstallString);
  assert.equal((await post(origin, token, '/api/setup/info', '')).installed, true);

  const askedAt = Date.now();
  assert.deepEqual(await post(origin, token, '/api/setup/launch', '{}'), { ok: true });
  const { code, at } = await Promise.race([exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error('setup did not end after the launch')), 20000))]);
  assert.equal(code, 0);
  assert.ok(at - askedAt >= 1500, `ended ${at - askedAt} ms after the request`);
  // The installed copy opens the main page in a window of its own.
  await waitFor(() => landedPage(argsFile)?.path === '/' && launchArg.test(firstArg()), 30000);
});
