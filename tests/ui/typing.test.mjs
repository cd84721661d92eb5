// Searching as the user types, wherever the quick index answers, against
// the real program with its home indexed.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { scratchDir } from '../api/helpers.mjs';
import { pageForAllTests, rowNames } from './helpers.mjs';

const shared = pageForAllTests({
  files: {
    'docs/report.txt': 'r', 'docs/report.png': 'p', 'docs/sub/report.md': 'm', 'docs/repair.txt': 'x',
    'docs/other.txt': 'o',
  },
  env: { SK_TEST_INDEX: '' },
});

const sorted = async (page) => (await rowNames(page)).sort();
// Resolves once the table shows exactly `names`, in any order.
function rowsBecome(page, names) {
  return page.waitForFunction((want) => {
    const shown = [...document.querySelectorAll('#spacer .tr .nm')].map((n) => n.textContent).sort();
    return JSON.stringify(shown) === JSON.stringify(want);
  }, [...names].sort());
}
// Every search request the page makes while `run` runs: its criteria and
// whether it asked for the index only.
async function searchesDuring(page, run) {
  const sent = [];
  const onRequest = (r) => {
    const url = new URL(r.url());
    if (url.pathname !== '/api/search') return;
    const c = JSON.parse(url.searchParams.get('q'));
    sent.push({ name: c.query ?? c.name, indexOnly: url.searchParams.get('indexonly') === '1' });
  };
  page.on('request', onRequest);
  try {
    await run();
  } finally {
    page.off('request', onRequest);
  }
  return sent;
}
// What the screen reader is told from now on.
function listenToSay(page) {
  return page.evaluate(() => {
    window.said = [];
    new MutationObserver(() => window.said.push($('say').textContent)).observe($('say'), { childList: true });
  });
}

beforeEach(async () => {
  const { page, app } = shared;
  await page.waitForFunction(() => api('/api/index').then((s) => s.state === 'ready'));
  await page.evaluate((docs) => {
    command('new');
    setRoots([docs]);
    localStorage.removeItem('sk_recent');
    renderRecent();
  }, join(app.tree, 'docs'));
  await page.focus('#qName');
});

test('typing and every filter change show the index\'s answer without Enter; the count is said once', async () => {
  const { page } = shared;
  await listenToSay(page);
  const sent = await searchesDuring(page, async () => {
    await page.keyboard.type('report', { delay: 120 });
    await rowsBecome(page, ['report.txt', 'report.png', 'report.md']);
    await page.waitForFunction(() => /^Done · 3 found · .* · from the index$/.test($('stText').textContent));
    assert.equal(await page.title(), 'report — Seekwell');
    await page.waitForFunction(() => window.said.length > 0);
    assert.deepEqual(await page.evaluate(() => window.said), ['3 results'], 'said once, after the pause');

    for (const [row, change, names] of [
      ['a type chip', () => page.click('#typeChips .chip[data-type="images"]'), ['report.png']],
      ['the chip again', () => page.click('#typeChips .chip[data-type="images"]'), ['report.txt', 'report.png', 'report.md']],
      ['sub-folders off', () => page.uncheck('#optSub'), ['report.txt', 'report.png']],
      ['skipped paths', () => page.fill('#exclude', 'png'), ['report.txt']],
      ['the size list', () => page.selectOption('#sizePreset', 'huge'), []],
      ['reset', () => page.click('#btnReset'), ['report.txt', 'report.png', 'report.md', 'repair.txt', 'other.txt']],
      ['the match mode', async () => {
        await page.fill('#qName', 'rep*.txt');
        await page.selectOption('#qMode', 'wildcard');
      }, ['report.txt', 'repair.txt']],
    ]) {
      await change();
      await rowsBecome(page, names).catch(() => assert.fail(`${row}: ${JSON.stringify(names)}`));
    }
  });
  assert.ok(sent.length > 0);
  assert.deepEqual(sent.filter((s) => !s.indexOnly), [], 'a typed search asks for the index only');
});

test('where the index cannot answer, typing searches nothing and Enter walks as before', async () => {
  const { page, app } = shared;
  const outside = scratchDir('sk-ui-outside-');
  writeFileSync(join(outside, 'report.log'), 'l');
  await page.keyboard.type('other');
  await rowsBecome(page, ['other.txt']);
  // Enter answers as before: a search inside files or for duplicates lists
  // its folders from the index too, and then reads the files themselves.
  for (const [row, change, enterShows, enterStatus] of [
    ['a text inside files', () => page.fill('#content', 'o'), ['other.txt'], /^Done · 1 found · .* · from the index$/],
    ['a duplicates search', () => page.check('#optDup'), [], /^Done · 0 found/],
    ['a folder outside the index', async () => {
      await page.evaluate((f) => setRoots([f]), outside);
      await page.fill('#qName', 'report');
    }, ['report.log'], /^Done · 1 found · scanned \d+ items in \d+\.\ds$/],
  ]) {
    const refused = [];
    const onResponse = (r) => { if (new URL(r.url()).pathname === '/api/search') refused.push(r.status()); };
    page.on('response', onResponse);
    await change();
    await page.waitForFunction(() => $('stText').textContent === 'Press Enter to search');
    page.off('response', onResponse);
    assert.deepEqual([...new Set(refused)], [409], row);
    assert.deepEqual(await sorted(page), ['other.txt'], `${row}: the rows shown stay`);

    await page.press('#qName', 'Enter');
    await page.waitForFunction(() => /^Done/.test($('stText').textContent));
    assert.match(await page.textContent('#stText'), enterStatus, row);
    assert.deepEqual(await sorted(page), enterShows, row);
    // Back to what the index answers, for the next row.
    await page.evaluate((docs) => {
      resetFilters();
      setRoots([docs]);
    }, join(app.tree, 'docs'));
    await page.fill('#qName', '');
    await page.fill('#qName', 'other');
    await rowsBecome(page, ['other.txt']);
    await page.waitForFunction(() => !state.stream && state.searchCrit.name === 'other' && !state.searchCrit.content &&
      !state.searchCrit.duplicates && / · from the index$/.test($('stText').textContent));
  }
});

// Holds back the answers to the page's searches that `which` picks (by
// their address) until `release()`: each is fetched from the program at
// once and handed to the page only then, if the page still waits for it.
// `asked` resolves once one is held.
async function holdAnswers(page, which) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let heldOne;
  const held = [];
  const asked = new Promise((resolve, reject) => {
    heldOne = resolve;
    setTimeout(() => reject(new Error('no such search was asked for')), 10000).unref();
  });
  await page.route('**/api/search*', async (route) => {
    if (!which(new URL(route.request().url()))) return route.continue();
    held.push((async () => {
      const response = await route.fetch();
      await released;
      await route.fulfill({ response }).catch(() => { /* the page had given up on it */ });
    })());
    heldOne();
  });
  return {
    asked,
    async release() {
      release();
      await Promise.all(held);
    },
    end: () => page.unroute('**/api/search*'),
  };
}

test('a slow answer to an earlier key never replaces a later one', async () => {
  const { page } = shared;
  const early = await holdAnswers(page, (url) => JSON.parse(url.searchParams.get('q')).query === 'rep');
  try {
    await page.keyboard.type('rep');
    await early.asked;
    await page.keyboard.type('ort');
    await rowsBecome(page, ['report.txt', 'report.png', 'report.md']);
    await early.release();
    // Time for a late answer to be drawn, were it taken.
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await sorted(page), ['report.md', 'report.png', 'report.txt']);
    assert.equal(await page.evaluate(() => state.searchCrit.name), 'report');
    assert.match(await page.textContent('#stText'), /^Done · 3 found/);
  } finally {
    await early.end();
  }
});

test('a search under way goes on to its end when a change of the form is refused', async () => {
  const { page } = shared;
  const entered = await holdAnswers(page, (url) => url.searchParams.get('indexonly') !== '1');
  try {
    await page.fill('#qName', 'report');
    await page.press('#qName', 'Enter');
    await entered.asked;
    const refused = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/search' && r.status() === 409);
    await page.fill('#content', 'r');
    await refused;
    await entered.release();
    await page.waitForFunction(() => /^Done · 3 found/.test($('stText').textContent));
    assert.deepEqual(await sorted(page), ['report.md', 'report.png', 'report.txt']);
  } finally {
    await entered.end();
  }
});

test('"Search as you type" off: typing sends nothing, Enter still searches', async () => {
  const { page } = shared;
  await page.keyboard.press('Control+Comma');
  assert.equal(await page.isChecked('#sTyping'), true, 'on by default');
  await page.uncheck('#sTyping');
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('sk_prefs'))).typing, false);
  await page.keyboard.press('Escape');
  await page.focus('#qName');
  const sent = await searchesDuring(page, async () => {
    await page.keyboard.type('report', { delay: 20 });
    await page.click('#typeChips .chip[data-type="images"]');
    await new Promise((r) => setTimeout(r, 400));
  });
  assert.deepEqual(sent, []);
  assert.equal(await page.textContent('#count'), 'No search yet');
  await page.press('#qName', 'Enter');
  await rowsBecome(page, ['report.png']);

  await page.keyboard.press('Control+Comma');
  await page.check('#sTyping');
  await page.keyboard.press('Escape');
});

test('recent searches keep a typed search that stood, or one entered, not the keys on the way', async () => {
  const { page } = shared;
  const recent = () => page.evaluate(() => recent());
  await page.keyboard.type('report', { delay: 150 });
  await page.waitForFunction(() => recent().length > 0, null, { timeout: 10000 });
  assert.deepEqual(await recent(), ['report']);
  assert.deepEqual(await page.$$eval('#recentList option', (o) => o.map((x) => x.value)), ['report']);

  // Entered, it is kept at once; typed on and replaced within the time, not at all.
  await page.fill('#qName', 'other');
  await page.press('#qName', 'Enter');
  assert.deepEqual(await recent(), ['other', 'report']);
  await page.fill('#qName', 'repair');
  await rowsBecome(page, ['repair.txt']);
  await page.fill('#qName', 'report.md');
  await rowsBecome(page, ['report.md']);
  await page.waitForFunction(() => recent().length > 2, null, { timeout: 10000 });
  assert.deepEqual(await recent(), ['report.md', 'other', 'report']);
});
