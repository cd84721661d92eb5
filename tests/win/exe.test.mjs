// Runs the real Seekwell.exe under Wine with the stand-in browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startSeekwell, standInLines, waitFor, landedPage } from './helpers.mjs';

test('Seekwell.exe opens the app window with fourteen arguments and ends after the window closes', async () => {
  const { proc, exited } = await startSeekwell({ holdMs: 2500 });
  try {
    await waitFor(() => standInLines().includes('closed') || standInLines().some((l) => l.startsWith('error')), 60000);
    const closedAt = Date.now();
    const args = standInLines();
    assert.ok(!args.some((l) => l.startsWith('error')), args.join(' | '));
    assert.equal(args.indexOf('end'), 14, 'fourteen arguments');
    assert.match(args[0], /^--app=http:\/\/127\.0\.0\.1:\d+\/\?c=[0-9a-f]{32}$/);
    const { token, path } = landedPage();
    assert.equal(path, '/');
    assert.match(token, /^[0-9a-f]{32}$/);
    assert.ok(!args.slice(0, 14).some((arg) => arg.includes(token)), 'no argument holds the token');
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
