// Drives the real page in Debian's Chromium against the real Linux binary.
// The binary is started with a stand-in browser on PATH, which hands over
// the page address; stand-ins for the desktop opener and the notifier record
// what the program opened and announced. Every page is watched for what its
// content security policy refused: closing the page fails when anything
// was.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { mkdirSync, writeFileSync, readFileSync, truncateSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp, scratchDir, privateEnv, recordedLines, standInDir as browserStandIn } from '../api/helpers.mjs';

const openerStandIn = join(dirname(fileURLToPath(import.meta.url)), 'stand-in');

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.SK_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
}

// Starts the program with a private home (with `args`, default --portable);
// `files` (relative path → content or {size}) are created under home/tree first.
export async function startWithPage(browser, { files = {}, env = {}, args } = {}) {
  const home = scratchDir('sk-ui-');
  for (const [rel, content] of Object.entries(files)) writeTree(join(home, 'tree', rel), content);
  const argsFile = join(home, 'browser-args.txt');
  const openLog = join(home, 'opened.txt');
  const noticeLog = join(home, 'notices.txt');
  writeFileSync(openLog, '');
  writeFileSync(noticeLog, '');
  const app = await startApp({
    args,
    argsFile,
    env: privateEnv(home, {
      DISPLAY: ':99',
      PATH: `${openerStandIn}:${browserStandIn}:${process.env.PATH}`,
      SK_FAKE_ARGS: argsFile,
      SK_FAKE_HOLD_MS: '3000',
      SK_FAKE_OPEN: openLog,
      SK_FAKE_NOTIFY: noticeLog,
      // Searches walk unless a test asks for the quick index: whether one
      // came from the index would depend on how far it had got.
      SK_TEST_INDEX: 'off',
      ...env,
    }),
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.base });
  const refused = watchPolicy(context);
  const page = await context.newPage();
  // An error the page's own code throws fails the file's tests too: it
  // leaves the page half done even where what a test checks still holds.
  const thrown = [];
  page.on('pageerror', (e) => {
    console.error('page error:', e.message);
    thrown.push(e.message);
  });
  await page.goto(app.url);
  // The main page is ready once the information reply is in (its type
  // chips appear); the setup page once its version line is filled.
  await page.waitForSelector('#typeChips .chip, #ver:text-matches("^Version")');
  return {
    ...app,
    home,
    tree: join(home, 'tree'),
    page,
    context,
    opened: () => readFileSync(openLog, 'utf8').trim().split('\n').filter(Boolean),
    clearOpened: () => truncateSync(openLog),
    notices: () => recordedLines(noticeLog),
    async close() {
      await context.close();
      app.proc.kill();
      assert.deepEqual(refused, [], 'the content security policy refused nothing');
      assert.deepEqual(thrown, [], 'the page threw nothing');
    },
  };
}

// What the content security policy refuses in the pages of `context`, as
// Chromium reports it on the console; the list fills as it happens.
export function watchPolicy(context) {
  const refused = [];
  context.on('console', (message) => {
    if (message.type() === 'error' && message.text().includes('Content Security Policy')) refused.push(message.text());
  });
  return refused;
}

function writeTree(path, content) {
  mkdirSync(dirname(path), { recursive: true });
  if (content && typeof content === 'object' && 'size' in content) {
    writeFileSync(path, '');
    truncateSync(path, content.size);
  } else if (content && typeof content === 'object' && 'dir' in content) {
    mkdirSync(path, { recursive: true });
  } else {
    writeFileSync(path, content);
  }
}

// Starts one browser, program and page (options as startWithPage takes
// them) before the tests of a file and ends them after the last. The
// record returned holds `browser`, `app` and `page` once the tests run:
// read it in a test or a beforeEach hook, as the file's own `before`
// hooks may run while this one still waits.
export function pageForAllTests(options) {
  const shared = {};
  before(async () => {
    shared.browser = await launchBrowser();
    shared.app = await startWithPage(shared.browser, options);
    shared.page = shared.app.page;
  });
  after(async () => {
    await shared.app?.close();
    await shared.browser?.close();
  });
  return shared;
}

// Replaces the search folders with `folder` and runs a search for `name`
// from the name box; resolves with the final status text.
export async function searchFor(page, folder, name = '') {
  await page.evaluate((f) => setRoots([f]), folder);
  await page.fill('#qName', name);
  await page.press('#qName', 'Enter');
  await page.waitForFunction(() => /^(Done|Stopped|Error)/.test(document.getElementById('stText').textContent));
  return page.textContent('#stText');
}

export const rowNames = (page) =>
  page.$$eval('#spacer .tr', (rows) => rows.map((r) => r.querySelector('.nm').textContent));
