// The window as the program opens it: the program starts Debian's Chromium
// itself, with the arguments it gives a browser, and the test looks in over
// the DevTools protocol. The launch file leads the app window to the page,
// the token never stays in the address bar and never was on the command
// line, and a reload keeps working on the token the window kept for itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { launchBrowser, startWithPage, watchPolicy } from './helpers.mjs';
import { binary, privateEnv, scratchDir } from '../api/helpers.mjs';

const realBrowser = join(dirname(fileURLToPath(import.meta.url)), 'real-browser');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function waitFor(check, what, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Starts the program with Chromium itself as its browser; resolves once the
// app window's page is there, with the page, the browser's arguments and
// the launch folder. `close()` ends the browser and the program.
async function openWindow({ args, profile }) {
  const home = scratchDir('sk-ui-');
  const argsFile = join(home, 'browser-args.txt');
  const config = join(home, 'config', 'TarnwickSeekwell');
  const env = privateEnv(home, {
    DISPLAY: ':99', PATH: `${realBrowser}:${process.env.PATH}`, SK_FAKE_ARGS: argsFile, SK_TEST_INDEX: 'off',
  });
  const proc = spawn(binary, args, { env, stdio: 'ignore' });
  let cdp;
  const close = async () => {
    await cdp?.newBrowserCDPSession().then((s) => s.send('Browser.close')).catch(() => {});
    const pid = existsSync(argsFile) && Number(readFileSync(argsFile, 'utf8').match(/^pid (\d+)/)?.[1]);
    try {
      if (pid) process.kill(pid);
    } catch {
      // Closed already.
    }
    proc.kill();
  };
  try {
    const portFile = join(config, profile, 'DevToolsActivePort');
    const port = await waitFor(() => existsSync(portFile) && readFileSync(portFile, 'utf8').split('\n')[0], 'the browser');
    cdp = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
    const context = cdp.contexts()[0];
    const page = await waitFor(() => context.pages().find((p) => p.url().startsWith('http://127.0.0.1:')), 'the page');
    return {
      page,
      context,
      base: new URL(page.url()).origin,
      browserArgs: readFileSync(argsFile, 'utf8').trim().split('\n').slice(1),
      launchFiles: () => readdirSync(join(config, 'launch')).filter((n) => n.startsWith('launch-')),
      close,
    };
  } catch (e) {
    await close();
    throw e;
  }
}

const windows = [
  { name: 'main window', args: ['--portable'], path: '/', profile: 'window', infoRoute: '/api/info' },
  { name: 'setup window', args: [], path: '/setup.html', profile: 'window-setup', infoRoute: '/api/setup/info' },
];

for (const w of windows) {
  test(`${w.name}: opened by its launch file, the token on no command line nor in the address, alive after a reload`, async () => {
    const app = await openWindow(w);
    try {
      const { page } = app;
      await page.waitForSelector('#typeChips .chip, #ver:text-matches("^Version")');
      const token = await page.evaluate(() => TOKEN);
      assert.match(token, /^[0-9a-f]{32}$/);
      assert.match(app.browserArgs[0], /^--app=file:\/\/\/.*\/TarnwickSeekwell\/launch\/launch-[0-9a-f]{32}\.html$/);
      assert.ok(!app.browserArgs.some((a) => a.includes(token) || a.includes('?c=')), app.browserArgs.join(' '));
      await waitFor(() => app.launchFiles().length === 0, 'the launch file to go', 5000);
      assert.equal(page.url(), app.base + w.path);

      const refused = watchPolicy(app.context);
      const aliveAfterReload = page.waitForResponse((r) => r.url().includes('/api/alive?') && r.status() === 200);
      await page.reload();
      await page.waitForSelector('#typeChips .chip, #ver:text-matches("^Version")');
      await aliveAfterReload;
      assert.equal(page.url(), app.base + w.path);
      const status = await page.evaluate((route) => fetch(route, { headers: { 'X-Token': TOKEN } }).then((r) => r.status),
        w.infoRoute);
      assert.equal(status, 200);
      assert.deepEqual(refused, []);
    } finally {
      await app.close();
    }
  });
}

test('a page opened without any token stays up and its calls are refused', async () => {
  const app = await startWithPage(browser);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${app.base}/`);
    const status = await page.evaluate(() => fetch('/api/info', { headers: { 'X-Token': TOKEN } }).then((r) => r.status));
    assert.equal(status, 403);
    await page.waitForTimeout(300);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await app.close();
  }
});

// The policy is in force: markup slipped into a page runs no script.
test('both pages refuse a script that is not their own', async () => {
  const app = await startWithPage(browser);
  const context = await browser.newContext();
  try {
    for (const path of ['/', '/setup.html']) {
      const page = await context.newPage();
      await page.goto(app.base + path);
      const outcome = await page.evaluate(() => new Promise((resolve) => {
        window.ran = [];
        document.addEventListener('securitypolicyviolation', (e) => resolve({ blocked: e.violatedDirective, ran: window.ran }));
        const div = document.createElement('div');
        div.innerHTML = '<img src="favicon.png" onload="ran.push(\'handler\')">';
        document.body.append(div);
        const script = document.createElement('script');
        script.textContent = "ran.push('inline')";
        document.body.append(script);
        setTimeout(() => resolve({ blocked: null, ran: window.ran }), 2000);
      }));
      assert.match(outcome.blocked ?? '', /^script-src/, path);
      assert.deepEqual(outcome.ran, [], path);
      await page.close();
    }
  } finally {
    await context.close();
    await app.close();
  }
});
