// The install, launch and uninstall of the Linux port, driven through the
// setup routes of the real binary with private per-user folders.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binary, openStream, privateEnv, request, scratchDir, startApp } from './helpers.mjs';

const uiLogo = new URL('../../ui/logo.png', import.meta.url);

const running = [];
after(() => running.forEach((p) => p.kill()));

// A user's folders as the program sees them, for a home of its own.
function userFolders() {
  const home = scratchDir('sk-setup-');
  const installDir = join(home, 'local', 'Programs', 'Tarnwick Seekwell');
  return {
    home,
    installDir,
    exe: join(installDir, 'Seekwell.exe'),
    desktopEntry: join(home, 'Desktop', 'Seekwell.desktop'),
    menuFolder: join(home, 'local', 'applications', 'Tarnwick Seekwell'),
  };
}

// Starts the build's binary in setup mode (it is outside the install folder).
async function startSetup(home) {
  const app = await startApp({ args: [], env: privateEnv(home) });
  running.push(app.proc);
  const call = async (route, body) => {
    const res = await request(app.base + route, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'X-Token': app.token, 'Content-Type': 'application/json' },
      body,
    });
    assert.equal(res.status, 200, route);
    return JSON.parse(res.body.toString());
  };
  return { ...app, call };
}

// The key=value lines of a desktop entry.
function entry(path) {
  const lines = readFileSync(path, 'utf8').trim().split('\n');
  assert.equal(lines[0], '[Desktop Entry]', path);
  return Object.fromEntries(lines.slice(1).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
}

test('install with both shortcuts, then again with neither, then over a copy that cannot be replaced', async () => {
  const f = userFolders();
  const setup = await startSetup(f.home);
  assert.equal(setup.path, '/setup.html');

  assert.deepEqual(await setup.call('/api/setup/info'), {
    app: 'Tarnwick Seekwell',
    installDir: f.installDir,
    installed: false,
    version: '1.3.0',
    website: 'https://www.tarnwick.example',
  });

  assert.deepEqual(await setup.call('/api/setup/install', '{"desktop":true,"startMenu":true}'), { ok: true });
  assert.ok(readFileSync(f.exe).equals(readFileSync(binary)), 'the installed copy is the program');
  assert.equal(statSync(f.exe).mode & 0o111, 0o111, 'the installed copy can be run');
  assert.ok(readFileSync(join(f.installDir, 'logo.png')).equals(readFileSync(uiLogo)));
  assert.ok(!existsSync(f.exe + '.new'));

  const program = {
    Type: 'Application',
    Name: 'Seekwell',
    Comment: 'Find any file on your PC - tarnwick.example',
    Exec: `"${f.exe}"`,
    Path: f.installDir,
    Icon: join(f.installDir, 'logo.png'),
    Terminal: 'false',
    Categories: 'Utility;FileTools;',
  };
  assert.deepEqual(entry(f.desktopEntry), program);
  assert.deepEqual(entry(join(f.menuFolder, 'Seekwell.desktop')), program);
  assert.deepEqual(entry(join(f.menuFolder, 'Uninstall Seekwell.desktop')), {
    ...program,
    Name: 'Uninstall Seekwell',
    Comment: 'Remove Seekwell from this PC',
    Exec: `"${f.exe}" --uninstall`,
  });
  assert.equal((await setup.call('/api/setup/info')).installed, true);

  for (const body of ['{"desktop":false,"startMenu":false}', 'not json']) {
    mkdirSync(f.menuFolder, { recursive: true });
    writeFileSync(f.desktopEntry, '');
    assert.deepEqual(await setup.call('/api/setup/install', body), { ok: true }, body);
    assert.ok(!existsSync(f.desktopEntry), `${body}: Desktop entry removed`);
    assert.ok(!existsSync(f.menuFolder), `${body}: menu folder removed`);
    assert.ok(existsSync(f.exe), body);
  }

  // Linux replaces even a running program's file, so a folder in its place
  // stands for a copy that cannot be replaced.
  rmSync(f.exe);
  mkdirSync(join(f.exe, 'busy'), { recursive: true });
  assert.deepEqual(await setup.call('/api/setup/install', '{"desktop":true}'), {
    ok: false,
    error: 'Seekwell is open right now. Please close it, then click Install again',
  });
  assert.ok(!existsSync(f.exe + '.new'), 'no ".new" file left behind');
  assert.ok(!existsSync(f.desktopEntry), 'the steps after the copy did not run');
});

test('a Desktop shortcut that fails still leaves the program with its uninstall entry', async () => {
  const f = userFolders();
  // A file where the Desktop folder should be: the folder cannot be made.
  writeFileSync(join(f.home, 'Desktop'), '');
  const setup = await startSetup(f.home);
  assert.deepEqual(await setup.call('/api/setup/install', '{"desktop":true,"startMenu":true}'), {
    ok: false,
    error: `the program was installed, but the Desktop shortcut failed: cannot save shortcut ${f.desktopEntry}`,
  });
  assert.ok(existsSync(f.exe));
  assert.equal(entry(join(f.menuFolder, 'Uninstall Seekwell.desktop')).Exec, `"${f.exe}" --uninstall`);
  assert.ok(!existsSync(join(f.menuFolder, 'Seekwell.desktop')), 'the steps after the failure did not run');
});

test('launch starts the installed copy in its main mode and ends setup 1.5 s after the reply', async () => {
  const f = userFolders();
  const setup = await startSetup(f.home);
  let out = '';
  setup.proc.stdout.on('data', (chunk) => (out += chunk));
  assert.deepEqual(await setup.call('/api/setup/install', '{}'), { ok: true });

  const askedAt = Date.now();
  assert.deepEqual(await setup.call('/api/setup/launch', '{}'), { ok: true });
  const { code, at } = await setup.exited;
  assert.equal(code, 0);
  assert.ok(at - askedAt >= 1500, `ended ${at - askedAt} ms after the request`);

  // The installed copy shares the setup's standard output.
  const deadline = Date.now() + 10000;
  while (!out.includes('\n') && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  const page = new URL(out.split('\n')[0]);
  assert.equal(page.pathname, '/', 'the main page, not the setup page');
  const token = new URLSearchParams(page.hash.slice(1)).get('t');
  const info = await request(`${page.origin}/api/info?t=${token}`);
  assert.equal(info.status, 200);
  // A page that comes and goes lets the copy end on its own.
  (await openStream(`${page.origin}/api/alive?t=${token}`)).close();
});

// Runs `seekwell --uninstall` and resolves with its exit code.
function uninstall(env) {
  const proc = spawn(binary, ['--uninstall'], { env, stdio: 'ignore' });
  running.push(proc);
  return new Promise((resolve) => proc.on('exit', resolve));
}

test('uninstall removes the launchers, the window profiles and, a few seconds later, the install folder', async () => {
  const f = userFolders();
  const setup = await startSetup(f.home);
  assert.deepEqual(await setup.call('/api/setup/install', '{"desktop":true,"startMenu":true}'), { ok: true });
  setup.proc.kill();
  const config = join(f.home, 'config', 'TarnwickSeekwell');
  for (const profile of ['window', 'window-setup']) mkdirSync(join(config, profile, 'Default'), { recursive: true });
  writeFileSync(join(config, 'news.json'), '{}');
  writeFileSync(join(config, 'index.bin'), 'the quick index');
  writeFileSync(join(config, 'index.sock'), 'stands for a socket left behind');
  mkdirSync(join(config, 'launch'), { recursive: true, mode: 0o700 });
  writeFileSync(join(config, 'launch', 'launch-0123.html'), 'left by a program that crashed', { mode: 0o600 });

  // Declined: without a display there is nobody to say yes.
  assert.equal(await uninstall(privateEnv(f.home)), 0);
  assert.ok(existsSync(f.desktopEntry) && existsSync(f.menuFolder) && existsSync(f.exe));

  // A dialog program that answers yes and notes what it was shown.
  const bin = join(f.home, 'bin');
  mkdirSync(bin);
  const dialogs = join(f.home, 'dialogs.txt');
  writeFileSync(join(bin, 'zenity'), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${dialogs}"\n`, { mode: 0o755 });
  const env = privateEnv(f.home, { DISPLAY: ':404', PATH: `${bin}:${process.env.PATH}` });
  assert.equal(await uninstall(env), 0);
  const shown = readFileSync(dialogs, 'utf8');
  for (const text of [
    'Remove Tarnwick Seekwell from this PC?\n\nPlease close Seekwell first if it is open.',
    'Seekwell has been removed from this PC.\n\nThank you for using it! \u2014 tarnwick.example',
  ])
    assert.ok(shown.includes(`--text=${text}`), text);

  assert.ok(!existsSync(f.desktopEntry), 'Desktop entry');
  assert.ok(!existsSync(f.menuFolder), 'menu folder');
  assert.ok(!existsSync(join(config, 'window')) && !existsSync(join(config, 'window-setup')), 'profiles');
  assert.ok(!existsSync(join(config, 'index.bin')), 'the quick index');
  assert.ok(!existsSync(join(config, 'index.sock')), 'the index channel\'s socket');
  assert.ok(!existsSync(join(config, 'launch')), 'launch files, which hold the token');
  assert.ok(existsSync(join(config, 'news.json')), 'the news state stays');
  assert.ok(existsSync(f.installDir), 'the install folder goes only after a pause');
  const deadline = Date.now() + 10000;
  while (existsSync(f.installDir) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(!existsSync(f.installDir), 'install folder removed');
});
