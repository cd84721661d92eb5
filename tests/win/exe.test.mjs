// Runs the real Seekwell.exe under Wine with a stand-in msedge.exe in the
// prefix's Program Files, the first place the program looks for a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = join(root, 'build', 'windows');
const prefix = join(build, 'wineprefix');
const edgeDir = join(prefix, 'drive_c', 'Program Files', 'Microsoft', 'Edge', 'Application');
const argsFile = join(edgeDir, 'args.txt');

function lines() {
  return existsSync(argsFile) ? readFileSync(argsFile, 'utf8').trim().split(/\r?\n/) : [];
}

async function waitFor(check, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out; stand-in wrote: ${lines().join(' | ')}`);
}

test('Seekwell.exe opens the app window with fourteen arguments and ends after the window closes', async () => {
  mkdirSync(edgeDir, { recursive: true });
  copyFileSync(join(build, 'tests', 'fake_browser.exe'), join(edgeDir, 'msedge.exe'));
  rmSync(argsFile, { force: true });

  const proc = spawn(join(root, 'scripts', 'wine'), [join(build, 'Seekwell.exe'), '--portable'], {
    env: { ...process.env, WINEPREFIX: prefix, SK_FAKE_HOLD_MS: '2500' },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve({ code, at: Date.now() })));
  try {
    await waitFor(() => lines().includes('closed') || lines().some((l) => l.startsWith('error')), 60000);
    const closedAt = Date.now();
    const args = lines();
    assert.ok(!args.some((l) => l.startsWith('error')), args.join(' | '));
    assert.equal(args.indexOf('end'), 14, 'fourteen arguments');
    assert.match(args[0], /^--app=http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{32}$/);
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
