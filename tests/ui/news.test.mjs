// The bell, the news panel and the update bar, fed by a local feed server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { launchBrowser, startWithPage } from './helpers.mjs';

let feed = null; // the document served, or null to drop the connection
const server = http.createServer((req, res) => {
  if (feed === null) {
    req.socket.destroy();
    return;
  }
  res.setHeader('Content-Type', 'application/json');
  res.end(JSON.stringify(feed));
});
const messages = [
  { id: 1, title: 'Spring offer', body: 'Two lines\nof text', kind: 'offer', link: 'https://www.tarnwick.example/offer', created: '2026-03-01' },
  { id: 2, title: 'Something new', body: '', kind: 'promo', link: '', created: '2026-03-02' },
];

let browser;
let app;
let page;
before(async () => {
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  feed = { ok: true, latest: { version: '9.9.9', url: 'https://www.tarnwick.example/get', notes: 'Faster than ever' }, messages };
  browser = await launchBrowser();
  app = await startWithPage(browser, { env: { SK_NEWS_URL: `http://127.0.0.1:${server.address().port}/feed` } });
  page = app.page;
});
after(async () => {
  await app?.close();
  await browser?.close();
  server.close();
});

const badge = () => page.evaluate(() => {
  const dot = document.getElementById('bellDot');
  return dot.hidden ? 0 : dot.textContent;
});

test('the automatic check rings the bell; Later and reading the messages count it down', async () => {
  await page.waitForSelector('#bellDot:not([hidden])', { timeout: 8000 });
  assert.equal(await badge(), '3');
  assert.equal(await page.isVisible('#updBar'), true);
  assert.equal(await page.textContent('#updTitle'), 'Seekwell 9.9.9 is available (you have 1.3.0)');
  assert.equal(await page.textContent('#updNotes'), 'Faster than ever');

  await page.click('#updLater');
  assert.equal(await badge(), '2');
  assert.equal(await page.isVisible('#updBar'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('sk_upd_later')), '9.9.9');

  const reads = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/news/read')) reads.push(r.postDataJSON()); });
  await page.click('#btnBell');
  assert.equal(await page.isVisible('#newsPanel'), true);
  const items = await page.$$eval('#newsList .newsItem', (list) => list.map((i) => ({
    icon: i.querySelector('.newsIcon').textContent, color: i.querySelector('.newsIcon').style.background,
    title: i.querySelector('b').textContent, isNew: i.classList.contains('new') })));
  assert.deepEqual(items, [
    { icon: '⬆', color: 'rgb(217, 79, 30)', title: 'Version 9.9.9 is available', isNew: true },
    { icon: '🎁', color: 'rgb(124, 58, 237)', title: 'Spring offer', isNew: true },
    { icon: 'ℹ', color: 'rgb(37, 99, 235)', title: 'Something new', isNew: true },
  ]);
  await page.waitForFunction(() => document.getElementById('bellDot').hidden, null, { timeout: 3000 });
  assert.deepEqual(reads, [{ ids: ['1', '2'] }]);
  assert.equal(await page.$$eval('#newsList .newsItem.new', (l) => l.length), 1, 'only the update stays new');

  app.clearOpened();
  await page.click('#newsList .link:text-is("Open link →")');
  for (let i = 0; i < 50 && app.opened().length === 0; i++) await page.waitForTimeout(100);
  assert.deepEqual(app.opened(), ['xdg-open https://www.tarnwick.example/offer']);
  await page.mouse.click(600, 500);
  assert.equal(await page.isVisible('#newsPanel'), false);
});

test('a manual check with no update says so in a toast and opens the panel', async () => {
  feed = { ok: true, latest: { version: '1.3.0', url: '', notes: '' }, messages: [] };
  await page.dispatchEvent('.mTitle[data-menu="Help"]', 'mousedown');
  await page.click('.mItem[data-cmd="updates"]');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('✓'));
  assert.equal(await page.textContent('#toast'), '✓ You have the latest version (1.3.0)');
  assert.equal(await page.isVisible('#newsPanel'), true);
  assert.equal(await page.textContent('#newsList'), '✓ You have the latest version.No new messages.');
  assert.equal(await badge(), 0);
  assert.equal(await page.isVisible('#updBar'), false);
});

test('an unreachable feed reads as offline and hides the badge and the bar', async () => {
  feed = null;
  await page.click('#newsAgain');
  await page.waitForFunction(() => document.getElementById('newsList').textContent.startsWith('Could not reach'));
  assert.equal(await page.textContent('#newsList'), 'Could not reach tarnwick.example.Check your internet connection.');
  assert.equal(await badge(), 0);
  assert.equal(await page.isVisible('#updBar'), false);
});

test('kinds that name built-in properties show as info, and the badge and bar still appear', async () => {
  const kinds = ['promo', 'constructor', '__proto__', 'toString', 'hasOwnProperty'];
  feed = {
    ok: true,
    latest: { version: '9.9.10', url: '', notes: '' },
    messages: kinds.map((kind, i) => ({ id: 20 + i, title: kind, body: '', kind, link: '', created: '' })),
  };
  await page.dispatchEvent('.mTitle[data-menu="Help"]', 'mousedown');
  await page.click('.mItem[data-cmd="updates"]');
  await page.waitForFunction(() => document.querySelectorAll('#newsList .newsItem').length === 6);
  const items = await page.$$eval('#newsList .newsItem', (list) => list.slice(1).map((i) =>
    [i.querySelector('b').textContent, i.querySelector('.newsIcon').textContent, i.querySelector('.newsIcon').style.background]));
  assert.deepEqual(items, kinds.map((kind) => [kind, 'ℹ', 'rgb(37, 99, 235)']));
  assert.equal(await badge(), '6');
  assert.equal(await page.isVisible('#updBar'), true);
});
