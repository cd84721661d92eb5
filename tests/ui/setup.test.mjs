// The setup wizard driving a real install into a private home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync, rmSync, readdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { launchBrowser, startWithPage } from './helpers.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The program started from outside its install folder opens the wizard.
async function startSetup() {
  const app = await startWithPage(browser, { args: [] });
  assert.match(app.path, /\/setup\.html$/);
  return app;
}
const visible = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return !el.hidden && getComputedStyle(el).visibility !== 'hidden' && el.offsetParent !== null;
}, id);
async function buttons(page) {
  return { back: await visible(page, 'bBack'), cancel: await visible(page, 'bCancel'),
    next: await page.textContent('#bNext'), nextOn: !(await page.isDisabled('#bNext')) };
}
async function toOptions(page) {
  await page.click('#bNext');
  await page.check('#accept');
  await page.click('#bNext');
}

test('the wizard gates on the terms and shows Back and Cancel per step', async () => {
  const app = await startSetup();
  const { page } = app;
  try {
    assert.match(await page.textContent('#ver'), /^Version \d+\.\d+\.\d+ · Setup$/);
    assert.equal(await page.title(), 'Seekwell Setup');
    assert.deepEqual(await buttons(page), { back: false, cancel: true, next: 'Next ›', nextOn: true });
    assert.equal(await page.isVisible('#upd'), false);
    await page.click('#bNext');
    assert.deepEqual(await buttons(page), { back: true, cancel: true, next: 'Next ›', nextOn: false });
    await page.check('#accept');
    assert.equal(await page.isDisabled('#bNext'), false);
    await page.uncheck('#accept');
    assert.equal(await page.isDisabled('#bNext'), true);
    await page.check('#accept');
    await page.click('#bBack');
    await page.click('#bNext');
    assert.equal(await page.isChecked('#accept'), true);
    assert.equal(await page.isDisabled('#bNext'), false);
    await page.click('#bNext');
    assert.deepEqual(await buttons(page), { back: true, cancel: true, next: 'Install', nextOn: true });
    assert.notEqual(await page.textContent('#dir'), '…');
    assert.equal(await page.getAttribute('#steps .st:nth-child(3)', 'class'), 'st cur');
    assert.equal(await page.getAttribute('#steps .st:nth-child(2)', 'class'), 'st done');

    await page.click('#bCancel');
    await page.click('#qNo');
    assert.equal(await page.isVisible('#ovQuit'), false);
    await page.click('#bCancel');
    await page.click('#qYes');
    assert.equal(await page.textContent('.ended'), 'Setup was cancelled. You can close this window.');
  } finally {
    await app.close();
  }
});

test('a failed install is shown and tried again with the same options; finishing without launch', async () => {
  const app = await startSetup();
  const { page } = app;
  try {
    await toOptions(page);
    await page.uncheck('#oDesk');
    // A file where the install folder belongs makes the install fail.
    const dir = await page.textContent('#dir');
    mkdirSync(dirname(dir), { recursive: true });
    writeFileSync(dir, 'in the way');
    await page.click('#bNext');
    await page.waitForSelector('#err', { state: 'visible' });
    assert.equal(await page.textContent('#iTitle'), 'Setup could not finish');
    assert.notEqual(await page.textContent('#errText'), '');
    assert.deepEqual(await buttons(page), { back: false, cancel: true, next: 'Try again', nextOn: true });
    assert.equal(await page.textContent('#stat'), '');

    rmSync(dir);
    await page.click('#bNext');
    await page.waitForSelector('.tick', { state: 'visible' });
    assert.equal(await page.textContent('#doneText'), 'Open it any time from the Start menu.');
    assert.deepEqual(await buttons(page), { back: false, cancel: false, next: 'Finish', nextOn: true });
    assert.ok(existsSync(dir) && readdirSync(dir).length > 0, 'the program was installed');

    const launches = [];
    page.on('request', (r) => { if (r.url().includes('/api/setup/launch')) launches.push(r.url()); });
    await page.uncheck('#launch');
    await page.click('#bNext');
    assert.equal(await page.textContent('.ended'), 'All done! You can close this window.');
    assert.deepEqual(launches, []);
  } finally {
    await app.close();
  }
});

test('with both options off the install reads "Setup finished."; a second run offers the update', async () => {
  const app = await startSetup();
  const { page } = app;
  try {
    await toOptions(page);
    await page.uncheck('#oDesk');
    await page.uncheck('#oStart');
    await page.click('#bNext');
    await page.waitForSelector('.tick', { state: 'visible' });
    assert.equal(await page.textContent('#doneText'), 'Setup finished.');
    for (let i = 0; i < 50 && !app.notices().some((args) => args.includes('Seekwell is installed')); i++) {
      await page.waitForTimeout(100);
    }
    assert.ok(app.notices().some((args) => args.includes('Seekwell is installed')), JSON.stringify(app.notices()));
    await page.reload();
    await page.waitForSelector('#ver:text-matches("^Version")');
    assert.equal(await page.isVisible('#upd'), true);
  } finally {
    await app.close();
  }
});
