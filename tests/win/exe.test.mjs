// Runs the real Seekwell.exe under Wine with the stand-in browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { startSeekwell, startHeldSeekwell, standInLines, waitFor, landedPage, unixPathOfFileUrl } from './helpers.mjs';

const launchArg = /^--app=file:\/\/\/C:\/users\/[^/]+\/AppData\/Roaming\/TarnwickSeekwell\/launch\/launch-[0-9a-f]{32}\.html$/i;

test('Seekwell.exe opens the app window with fourteen arguments and ends after the window closes', async () => {
  const { proc, exited } = await startSeekwell({ holdMs: 2500 });
  try {
    await waitFor(() => standInLines().includes('closed') || standInLines().some((l) => l.startsWith('error')), 60000);
    const closedAt = Date.now();
    const args = standInLines();
    assert.ok(!args.some((l) => l.startsWith('error')), args.join(' | '));
    assert.equal(args.indexOf('end'), 14, 'fourteen arguments');
    assert.match(args[0], launchArg);
    const { token, path } = landedPage();
    assert.equal(path, '/');
    assert.match(token, /^[0-9a-f]{32}$/);
    assert.ok(!args.slice(0, 14).some((arg) => arg.includes(token)), 'no argument holds the token');
    assert.ok(!existsSync(unixPathOfFileUrl(args[0].slice('--app='.length))), 'the launch file is gone once the page is open');
    assert.match(args[1], /^--user-data-dir=C:\\users\\[^\\]+\\AppData\\Roaming\\TarnwickSeekwell\\window$/i);
    assert.equal(args[2], '--window-size=1360,860');
    assert.equal(args[13], '--disable-component-update');

    const { code, at } = await exited;
    assert.equal(code, 0);
    // Wine adds its own start and stop time to the 3 to 5 s of the rule.
    assert.ok(at - closedAt < 9000, `ended ${at - closedAt} ms after the window closed`);
  } finally {
    proc.kill();
  }
});

test('Seekwell.exe removes a launch file that no page came through after its time', async () => {
  const { proc } = await startSeekwell({ holdMs: 0, env: { SK_FAKE_OPEN_PAGE: '0', SK_TEST_LAUNCH_FILE_MS: '3000' } });
  try {
    const app = await waitFor(() => standInLines().find((l) => l.startsWith('--app=')), 60000);
    assert.match(app, launchArg);
    const file = unixPathOfFileUrl(app.slice('--app='.length));
    assert.match(readFileSync(file, 'utf8'), /<meta http-equiv="refresh" content="0; url=http:\/\/127\.0\.0\.1:\d+\/#t=[0-9a-f]{32}">/);
    await waitFor(() => !existsSync(file), 15000);
  } finally {
    proc.kill();
  }
});

test('Seekwell.exe sends its pages with their content security policy', async () => {
  const { page, stop } = await startHeldSeekwell();
  try {
    for (const path of ['/', '/setup.html']) {
      const res = await fetch(page.base + path);
      assert.match(res.headers.get('content-security-policy'), /^default-src 'none'; script-src 'sha256-[^;]+; .*frame-ancestors 'none'$/, path);
      assert.equal(res.headers.get('x-frame-options'), 'DENY', path);
      assert.equal(res.headers.get('referrer-policy'), 'no-referrer', path);
    }
  } finally {
    await stop();
  }
});
