import { test } from 'node:test';
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, scratchDir, privateEnv, standInDir, openStream, request, binary } from './helpers.mjs';

const uiStandInDir = join(standInDir, '..', '..', 'ui', 'stand-in');
const launchAddress = (path) => new RegExp(`^http://127\\.0\\.0\\.1:\\d+${path.replace('.', '\\.')}\\?c=[0-9a-f]{32}$`);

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
  assert.match(app.launchUrl, launchAddress('/'));
  assert.equal(app.url, `${app.base}/#t=${app.token}`);
  assert.ok(!browserArgs.some((arg) => arg.includes(app.token)), 'no argument holds the token');
  assert.deepEqual(browserArgs, [
    `--app=${app.launchUrl}`,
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
  assert.match(app.launchUrl, launchAddress('/setup.html'));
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

test('a launch code opens the page once, and only before it expires', async () => {
  const fresh = await startWithBrowser({ args: ['--portable'], holdMs: 0, extraEnv: { SK_FAKE_OPEN_PAGE: '0' } });
  const expiring = await startWithBrowser({
    args: ['--portable'], holdMs: 0, extraEnv: { SK_FAKE_OPEN_PAGE: '0', SK_TEST_LAUNCH_CODE_MS: '300' },
  });
  try {
    const first = await request(fresh.launchUrl);
    assert.equal(first.status, 303);
    assert.equal(first.headers['cache-control'], 'no-store');
    const [, token] = first.headers.location.match(/^\/#t=([0-9a-f]{32})$/) ?? [];
    assert.ok(token, first.headers.location);
    assert.equal((await request(`${fresh.base}/api/info`, { headers: { 'X-Token': token } })).status, 200);

    const code = new URL(fresh.launchUrl).searchParams.get('c');
    const wrong = code.slice(0, -1) + (code.endsWith('0') ? '1' : '0');
    await new Promise((r) => setTimeout(r, 600));
    const refused = [
      { name: 'replayed', url: fresh.launchUrl },
      { name: 'wrong', url: `${fresh.base}/?c=${wrong}` },
      { name: 'empty', url: `${fresh.base}/?c=` },
      { name: 'the token as a code', url: `${fresh.base}/?c=${token}` },
      { name: 'expired', url: expiring.launchUrl },
    ];
    for (const row of refused) {
      const res = await request(row.url);
      assert.equal(res.status, 403, row.name);
      assert.equal(res.body.toString(), 'forbidden\n', row.name);
      assert.equal(res.headers.location, undefined, row.name);
    }
  } finally {
    fresh.proc.kill();
    expiring.proc.kill();
  }
});

test('without a browser the shell opener gets the launch code and standard output the token', async () => {
  const home = scratchDir();
  const openLog = join(home, 'opened.txt');
  writeFileSync(openLog, '');
  const env = privateEnv(home, { PATH: uiStandInDir, DISPLAY: ':99', SK_FAKE_OPEN: openLog });
  const app = await startApp({ env });
  try {
    assert.match(app.token, /^[0-9a-f]{32}$/);
    assert.equal(app.url, `${app.base}/#t=${app.token}`, 'printed alone on the first line');
    const opened = await waitFor(() => readFileSync(openLog, 'utf8').trim());
    const [, launchUrl] = opened.match(/^xdg-open (\S+)$/) ?? [];
    assert.match(launchUrl, launchAddress('/'));
    assert.ok(!opened.includes(app.token), 'the opener is not given the token');
    const res = await request(launchUrl);
    assert.equal(res.headers.location, `/#t=${app.token}`);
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
