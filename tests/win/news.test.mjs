// /api/news and /api/news/read of the real Seekwell.exe under Wine: the feed
// fetched through WinHTTP from a server on loopback, and the state file in
// the prefix's roaming application-data folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync, rmSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { prefix, startSeekwell } from './helpers.mjs';

const statePath = join(prefix, 'drive_c', 'users', userInfo().username, 'AppData', 'Roaming', 'TarnwickSeekwell',
  'news.json');
const requests = [];
let feed = { ok: true, latest: { version: '1.4' }, messages: [{ id: 1, title: 'Hi', body: 'B' }] };
// How the server answers; a test may replace it.
let answer = (req, res) => res.end(JSON.stringify(feed));
const server = http.createServer((req, res) => {
  requests.push({ url: req.url, agent: req.headers['user-agent'] });
  answer(req, res);
});
let run;

after(() => {
  run?.proc.kill();
  // Wine may keep the ended program's connection open until its last
  // process in the prefix ends (the stand-in window holds for minutes), and
  // close() alone would wait for it.
  server.closeAllConnections();
  server.close();
});

// Bounded well inside the window's hold, so a stalled reply fails here.
test('Seekwell.exe fetches the feed, announces, records and marks read', { timeout: 240000 }, async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  rmSync(statePath, { force: true });
  // Passed through Wine to the program like any other variable.
  process.env.SK_NEWS_URL = `http://127.0.0.1:${server.address().port}/seekwell/app_news.php`;
  // The window stays open for the whole test, however slowly Wine answers;
  // the program, and with it the window, is ended when the test is over.
  run = await startSeekwell({ holdMs: 600000 });
  const { base, token } = await run.address();
  const headers = { 'X-Token': token };
  const check = () => fetch(`${base}/api/news`, { headers }).then((r) => r.json());

  assert.deepEqual(await check(), {
    current: '1.3.0',
    latest: { version: '1.4', url: '', notes: '' },
    messages: [{ id: 1, title: 'Hi', body: 'B', kind: '', link: '', created: '' }],
    ok: true,
    read: null,
    unread: 1,
    update: true,
  });
  assert.deepEqual(requests, [{ url: '/seekwell/app_news.php?v=1.3.0', agent: 'Tarnwick-Seekwell/1.3.0' }]);
  assert.equal(readFileSync(statePath, 'utf8'), '{"read":null,"toasted":["v1.4","1"]}');

  const marked = await fetch(`${base}/api/news/read`, { method: 'POST', headers, body: '{"ids":["1"]}' });
  assert.deepEqual(await marked.json(), { ok: true });
  const again = await check();
  assert.deepEqual([again.read, again.unread], [['1'], 0]);
  assert.equal(readFileSync(statePath, 'utf8'), '{"read":["1"],"toasted":["v1.4","1"]}');

  feed = { ok: true, messages: [{ id: '1' }] };
  assert.deepEqual(await check(), { error: 'bad feed', ok: false });
});

test('the 10 s limit holds across redirects: three slow hops answer "offline" in time', async () => {
  // Each hop answers after 4 s: redirected three times, then the feed.
  answer = (req, res) => {
    const hop = Number(new URL(req.url, 'http://x').searchParams.get('hop') || 0);
    setTimeout(() => {
      if (hop < 3) res.writeHead(302, { Location: `/seekwell/app_news.php?hop=${hop + 1}` }).end();
      else res.end(JSON.stringify(feed));
    }, 4000);
  };
  const { base, token } = await run.address();
  const asked = Date.now();
  const reply = await fetch(`${base}/api/news`, { headers: { 'X-Token': token } }).then((r) => r.json());
  const took = Date.now() - asked;
  assert.deepEqual(reply, { error: 'offline', ok: false });
  assert.ok(took < 11000, `answered after ${took} ms`);
});
