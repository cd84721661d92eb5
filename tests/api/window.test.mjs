import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, scratchDir, privateEnv, standInDir, openStream } from './helpers.mjs';

// Starts the program with the stand-in browser first on PATH and a display.
async function startWithBrowser({ args, holdMs }) {
  const home = scratchDir();
  const argsFile = join(home, 'browser-args.txt');
  const env = privateEnv(home, {
    PATH: `${standInDir}:${process.env.PATH}`,
    DISPLAY: ':99',
    SK_FAKE_ARGS: argsFile,
    SK_FAKE_HOLD_MS: String(holdMs),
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
  assert.deepEqual(browserArgs, [
    `--app=${app.url}`,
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
