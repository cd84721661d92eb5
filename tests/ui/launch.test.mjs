// The page reached through its one-time launch address in the real browser:
// the token never stays in the address bar, and a reload keeps working on
// the token the window kept for itself.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startWithPage } from './helpers.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const windows = [
  { name: 'main window', args: ['--portable'], path: '/', infoRoute: '/api/info' },
  { name: 'setup window', args: [], path: '/setup.html', infoRoute: '/api/setup/info' },
];

for (const w of windows) {
  test(`${w.name}: opened by its launch code, without the token in the address, and alive after a reload`, async () => {
    const app = await startWithPage(browser, { args: w.args, env: { SK_FAKE_OPEN_PAGE: '0' } });
    try {
      const { page } = app;
      assert.match(app.url, /\?c=[0-9a-f]{32}$/, 'the stand-in left the code to the browser');
      assert.equal(page.url(), app.base + w.path);

      const aliveAfterReload = page.waitForResponse((r) => r.url().includes('/api/alive?') && r.status() === 200);
      await page.reload();
      await page.waitForSelector('#typeChips .chip, #ver:text-matches("^Version")');
      await aliveAfterReload;
      assert.equal(page.url(), app.base + w.path);
      const status = await page.evaluate((route) => fetch(route, { headers: { 'X-Token': TOKEN } }).then((r) => r.status),
        w.infoRoute);
      assert.equal(status, 200);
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
