import { test } from 'node:test';
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  startApp, scratchDir, privateEnv, standInDir, openStream, request, binary, launchFilePage,
} from './helpers.mjs';

const uiStandInDir = join(standInDir, '..', '..', 'ui', 'stand-in');
const launchFolder = (home) => join(home, 'config', 'TarnwickSeekwell', 'launch');
const launchFileName = /^launch-[0-9a-f]{32}\.html$/;

// Starts the program with the stand-in browser first on PATH and a display.
async function startWithBrowser({ args, holdMs, extraEnv = {} }) {
  const home = scratchDir();
  const argsFile = join(home, 'browser-args.txt');
  const env = privateEnv(home, {
    PATH: `${standInDir}:${process.env.PATH}`,
    DISPLAY: ':99',
    SK_FAKE_ARGS: argsFile,
    SK_FAKE_HOLD_MS: String(holdMs),
    ...extraEnv,
  });
  const app = await startApp({ args, env, argsFile });
  return { ...app, home, argsFile, lines: () => readFileSync(argsFile, 'utf8').trim().split('\n') };
}

async function waitFor(check, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('timed out');
}

test('the main window gets the fourteen browser arguments and the process ends 3 to 5 s after it closes', async () => {
  const app = await startWithBrowser({ args: ['--portable'], holdMs: 1500 });
  const closed = await waitFor(() => app.lines().find((l) => l.startsWith('closed ')));
  const browserArgs = app.lines().slice(0, 14);
  assert.equal(app.url, `${app.base}/#t=${app.token}`);
  assert.ok(!browserArgs.some((arg) => arg.includes(app.token)), 'no argument holds the token');
  assert.equal(app.launchFile, join(launchFolder(app.home), app.launchFile.split('/').at(-1)));
  assert.match(app.launchFile.split('/').at(-1), launchFileName);
  assert.ok(!existsSync(app.launchFile), 'the launch file is gone once the page is open');
  assert.deepEqual(browserArgs, [
    `--app=${pathToFileURL(app.launchFile)}`,
    `--user-data-dir=${join(app.home, 'config', 'TarnwickSeekwell', 'window')}`,
    '--window-size=1360,860',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-features=Translate,msEdgeSidebarV2,msHubApps,msEdgeShopping,msShoppingTrigger,EdgeCollections,msUndersideButton,msEdgeTranslate,AutofillServerCommunication',
    '--disable-extensions',
    '--disable-sync',
    '--disable-pinch',
    '--overscroll-history-navigation=0',
    '--hide-crash-restore-bubble',
    '--no-pings',
    '--disable-background-networking',
    '--disable-component-update',
  ]);
  assert.equal(app.path, '/');
  assert.ok(app.lines().includes('alive'));

  const { code, at } = await app.exited;
  const afterClose = at - Number(closed.slice('closed '.length));
  assert.equal(code, 0);
  assert.ok(afterClose >= 2900 && afterClose <= 5600, `ended ${afterClose} ms after the window closed`);
});

test('a copy outside the install folder opens the setup window with its own profile', async () => {
  const app = await startWithBrowser({ args: [], holdMs: 1500 });
  const lines = await waitFor(() => (app.lines().length >= 14 ? app.lines() : null));
  assert.equal(app.path, '/setup.html');
  assert.equal(lines[0], `--app=${pathToFileURL(app.launchFile)}`);
  assert.ok(!lines.slice(0, 14).some((arg) => arg.includes(app.token)), 'no argument holds the token');
  assert.equal(lines[1], `--user-data-dir=${join(app.home, 'config', 'TarnwickSeekwell', 'window-setup')}`);
  assert.equal(lines[2], '--window-size=820,580');
  assert.equal((await app.exited).code, 0);
});

test('a page that reconnects within the grace keeps the process alive', async () => {
  const app = await startWithBrowser({ args: ['--portable'], holdMs: 300 });
  await waitFor(() => app.lines().find((l) => l.startsWith('closed ')));
  await new Promise((r) => setTimeout(r, 1500));
  const first = await openStream(`${app.base}/api/alive?t=${app.token}`);
  const second = await openStream(`${app.base}/api/alive?t=${app.token}`);
  first.close();
  await new Promise((r) => setTimeout(r, 6000));
  assert.equal(app.proc.exitCode, null, 'still running while one stream stays open');
  second.close();
  assert.equal((await app.exited).code, 0);
});

// The file holds the token: no other user may read it, and it is there no
// longer than it is needed.
test('the launch file is the user\'s alone and is removed once the page is open, else after its minute', async () => {
  const held = await startWithBrowser({ args: ['--portable'], holdMs: 0, extraEnv: { SK_FAKE_OPEN_PAGE: '0' } });
  const expiring = await startWithBrowser({
    args: ['--portable'], holdMs: 0, extraEnv: { SK_FAKE_OPEN_PAGE: '0', SK_TEST_LAUNCH_FILE_MS: '1500' },
  });
  try {
    for (const app of [held, expiring]) {
      assert.equal(statSync(app.launchFile).mode & 0o777, 0o600);
      assert.equal(statSync(launchFolder(app.home)).mode & 0o777, 0o700);
      assert.equal(app.url, `${app.base}/#t=${app.token}`);
      assert.equal((await request(`${app.base}/api/info`, { headers: { 'X-Token': app.token } })).status, 200);
    }
    await waitFor(() => !existsSync(expiring.launchFile), 5000);

    await new Promise((r) => setTimeout(r, 500));
    assert.ok(existsSync(held.launchFile), 'kept within its minute while no page has come');
    const refused = await openStream(`${held.base}/api/alive?t=wrong`);
    assert.equal(refused.res.statusCode, 403);
    assert.ok(existsSync(held.launchFile), 'kept after a request the guard refused');
    const page = await openStream(`${held.base}/api/alive?t=${held.token}`);
    await waitFor(() => !existsSync(held.launchFile), 2000);
    page.close();
  } finally {
    held.proc.kill();
    expiring.proc.kill();
  }
});

test('a start removes the launch files that earlier runs left, but none of a run still starting', async () => {
  const home = scratchDir();
  const folder = launchFolder(home);
  mkdirSync(folder, { recursive: true, mode: 0o755 });
  const files = {
    old: `launch-${'a'.repeat(32)}.html`,
    young: `launch-${'b'.repeat(32)}.html`,
    other: 'notes.html',
  };
  for (const name of Object.values(files)) writeFileSync(join(folder, name), 'x');
  const twoMinutesAgo = new Date(Date.now() - 120000);
  utimesSync(join(folder, files.old), twoMinutesAgo, twoMinutesAgo);
  utimesSync(join(folder, files.other), twoMinutesAgo, twoMinutesAgo);
  const app = await startApp({ env: privateEnv(home) });
  try {
    assert.ok(!existsSync(join(folder, files.old)), 'a file of a run that ended early');
    assert.ok(existsSync(join(folder, files.young)), 'a file of a run still starting');
    assert.ok(existsSync(join(folder, files.other)), 'not a launch file');
    assert.equal(statSync(folder).mode & 0o777, 0o700, 'the folder is made the user\'s alone');
  } finally {
    app.proc.kill();
  }
});

test('without a browser the shell opener gets the launch file and standard output the token', async () => {
  const home = scratchDir();
  const openLog = join(home, 'opened.txt');
  writeFileSync(openLog, '');
  const env = privateEnv(home, { PATH: uiStandInDir, DISPLAY: ':99', SK_FAKE_OPEN: openLog });
  const app = await startApp({ env });
  try {
    assert.match(app.token, /^[0-9a-f]{32}$/);
    assert.equal(app.url, `${app.base}/#t=${app.token}`, 'printed alone on the first line');
    const opened = await waitFor(() => readFileSync(openLog, 'utf8').trim());
    const [, launchFile] = opened.match(/^xdg-open (\S+)$/) ?? [];
    assert.ok(!opened.includes(app.token), 'the opener is not given the token');
    assert.match(launchFile.split('/').at(-1), launchFileName);
    assert.equal(launchFilePage(launchFile), app.url);
  } finally {
    app.proc.kill();
  }
});

test('without a display the address stands alone on standard output and standard error says what to do', async () => {
  const proc = spawn(binary, ['--portable'], { env: privateEnv(scratchDir()), stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  proc.stdout.on('data', (chunk) => { out += chunk; });
  proc.stderr.on('data', (chunk) => { err += chunk; });
  try {
    await waitFor(() => out.includes('\n') && err.includes('at once.\n'));
    assert.match(out, /^http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]{32}\n$/);
    assert.equal(err,
      'Seekwell is running. Open the address above in a web browser on this computer to use it.\n' +
      'It ends by itself a few seconds after its last page is closed, or two minutes from now if no page\n' +
      'opens it. Ctrl+C ends it at once.\n');
  } finally {
    proc.kill();
  }
});
