// /api/news and /api/news/read against a feed served on loopback, with a
// recording stand-in for notify-send on PATH to observe the tray notices.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, symlinkSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { join } from 'node:path';
import { privateEnv, recordedLines, scratchDir, standInDir, startApp } from './helpers.mjs';

const apps = [];
let feedServer;
let feedBase;
// What the feed server does with the next requests; each test sets it.
let serveFeed = (req, res) => res.end('{"ok":true}');
const feedRequests = [];

before(async () => {
  feedServer = http.createServer((req, res) => {
    feedRequests.push({ url: req.url, agent: req.headers['user-agent'] });
    serveFeed(req, res);
  });
  await new Promise((resolve) => feedServer.listen(0, '127.0.0.1', resolve));
  feedBase = `http://127.0.0.1:${feedServer.address().port}`;
});

after(() => {
  apps.forEach((a) => a.proc.kill());
  feedServer.closeAllConnections();
  feedServer.close();
});

function sendJSON(value) {
  return (req, res) => {
    res.setHeader('Content-Type', 'application/json');
    res.end(typeof value === 'string' ? value : JSON.stringify(value));
  };
}

// Starts the program with its feed at `newsURL` and the stand-in notifier
// first on PATH. `notices()` reads what the stand-in was given so far.
async function newsApp(newsURL = `${feedBase}/seekwell/app_news.php`) {
  const home = scratchDir();
  const bin = join(home, 'bin');
  mkdirSync(bin);
  symlinkSync(join(standInDir, 'notify-send'), join(bin, 'notify-send'));
  const record = join(home, 'notices.jsonl');
  const env = privateEnv(home, {
    SK_NEWS_URL: newsURL,
    SK_FAKE_NOTIFY: record,
    PATH: `${bin}:${process.env.PATH}`,
  });
  const app = await startApp({ env });
  apps.push(app);
  const headers = { 'X-Token': app.token };
  const statePath = join(home, 'config', 'TarnwickSeekwell', 'news.json');
  const notices = () => recordedLines(record);
  return {
    statePath,
    notices,
    state: () => (existsSync(statePath) ? readFileSync(statePath, 'utf8') : undefined),
    raw: (query = '') => fetch(`${app.base}/api/news${query}`, { headers }).then((r) => r.text()),
    check: (query = '') => fetch(`${app.base}/api/news${query}`, { headers }).then((r) => r.json()),
    markRead: (body) =>
      fetch(`${app.base}/api/news/read`, { method: 'POST', headers, body }).then((r) => r.json()),
    // Waits until the stand-in has recorded `count` notices and returns them.
    async noticesUntil(count) {
      const end = Date.now() + 10000;
      while (notices().length < count && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
      return notices();
    },
  };
}

// The stand-in's arguments for one notice.
const shown = (title, text) => ['--app-name=Tarnwick Seekwell', '--expire-time=7000', '--', title, text];

const message = (id, title, body = `body ${id}`) => ({
  id, title, body, kind: 'info', link: '', created: '2026-12-01',
});

test('first check, repeat check and read marks', async () => {
  serveFeed = sendJSON({
    ok: true,
    latest: { version: '1.3.0', url: 'https://www.tarnwick.example/get', notes: 'Same <version> & more' },
    messages: [
      { id: 1, title: 'Hello', body: 'First', kind: 'promo', link: 'https://x.example', created: '2026-11-30' },
      { id: -5, title: 'Minus' },
      message(3, 'Three'),
    ],
    unknown: 'ignored',
  });
  const app = await newsApp();
  assert.equal(app.state(), undefined);
  feedRequests.length = 0;

  assert.equal(
    await app.raw(),
    '{"current":"1.3.0","latest":{"version":"1.3.0","url":"https://www.tarnwick.example/get",' +
      '"notes":"Same \\u003cversion\\u003e \\u0026 more"},"messages":[' +
      '{"id":1,"title":"Hello","body":"First","kind":"promo","link":"https://x.example","created":"2026-11-30"},' +
      '{"id":-5,"title":"Minus","body":"","kind":"","link":"","created":""},' +
      '{"id":3,"title":"Three","body":"body 3","kind":"info","link":"","created":"2026-12-01"}],' +
      '"ok":true,"read":null,"unread":3,"update":false}\n',
  );
  assert.deepEqual(feedRequests, [{ url: '/seekwell/app_news.php?v=1.3.0', agent: 'Tarnwick-Seekwell/1.3.0' }]);
  assert.deepEqual(await app.noticesUntil(1), [shown('Hello', 'First')]);
  assert.equal(app.state(), '{"read":null,"toasted":["1","-5","3"]}');
  assert.equal(statSync(app.statePath).mode & 0o777, 0o600);

  const again = await app.check();
  assert.equal(again.unread, 3);
  assert.equal(again.read, null);

  // Duplicates are added once; an unreadable body adds nothing.
  assert.deepEqual(await app.markRead(JSON.stringify({ ids: ['3', '1', '3'] })), { ok: true });
  assert.deepEqual(await app.markRead('{"ids":'), { ok: true });
  assert.equal(app.state(), '{"read":["3","1"],"toasted":["1","-5","3"]}');
  const afterRead = await app.check();
  assert.deepEqual(afterRead.read, ['3', '1']);
  assert.equal(afterRead.unread, 1);
  assert.deepEqual(await app.markRead(JSON.stringify({ ids: ['-5'] })), { ok: true });
  assert.equal((await app.check()).unread, 0);

  // A list holding anything but texts marks nothing, not even its texts.
  for (const ids of [['4', 4], ['4', null], ['4', ['4']], ['4', { id: '4' }], ['4', true], '4']) {
    assert.deepEqual(await app.markRead(JSON.stringify({ ids })), { ok: true }, JSON.stringify(ids));
    assert.equal(app.state(), '{"read":["3","1","-5"],"toasted":["1","-5","3"]}', JSON.stringify(ids));
  }

  // A new message proves the repeat checks announced nothing.
  serveFeed = sendJSON({ ok: true, messages: [message(1, 'Hello'), message(4, 'Four')] });
  const withNew = await app.check();
  assert.equal(withNew.unread, 1);
  assert.deepEqual(withNew.latest, { version: '', url: '', notes: '' });
  assert.deepEqual(await app.noticesUntil(2), [shown('Hello', 'First'), shown('Four', 'body 4')]);
});

test('a newer version is announced before new messages, and "quiet" records without showing', async () => {
  const feed = {
    ok: true,
    latest: { version: 'v1.4.0', url: 'https://www.tarnwick.example/get', notes: 'Faster' },
    messages: [message(10, 'Ten'), message(11, 'Eleven')],
  };
  serveFeed = sendJSON(feed);
  const loud = await newsApp();
  const reply = await loud.check();
  assert.equal(reply.update, true);
  assert.equal(reply.current, '1.3.0');
  assert.deepEqual(await loud.noticesUntil(1), [
    shown('Seekwell v1.4.0 is available', 'Open Seekwell and click Update to get the new version.'),
  ]);
  assert.equal(loud.state(), '{"read":null,"toasted":["vv1.4.0","10","11"]}');

  const quiet = await newsApp();
  assert.equal((await quiet.check('?quiet=1')).update, true);
  assert.equal(quiet.state(), '{"read":null,"toasted":["vv1.4.0","10","11"]}');
  await quiet.check();
  // Only the message added now is new: the quiet check used the rest up.
  serveFeed = sendJSON({ ...feed, messages: [...feed.messages, message(12, 'Twelve')] });
  await quiet.check('?quiet=0');
  assert.deepEqual(await quiet.noticesUntil(1), [shown('Twelve', 'body 12')]);
  assert.equal(quiet.state(), '{"read":null,"toasted":["vv1.4.0","10","11","12"]}');
});

test('notice texts are cut after 200 code points; an empty title passes the turn on', async () => {
  const app = await newsApp();
  const cases = [
    { body: 'é'.repeat(200), text: 'é'.repeat(200) },
    { body: '😀'.repeat(201), text: '😀'.repeat(200) + '…' },
    { body: 'a'.repeat(199) + 'éé', text: 'a'.repeat(199) + 'é…' },
  ];
  const expected = [];
  for (const [i, c] of cases.entries()) {
    const title = `Long title ${i} `.repeat(10);
    serveFeed = sendJSON({ ok: true, messages: [message(100 + i, title, c.body)] });
    await app.check();
    expected.push(shown(title, c.text));
    assert.deepEqual(await app.noticesUntil(expected.length), expected, `case ${i}`);
  }

  serveFeed = sendJSON({ ok: true, messages: [message(200, ''), message(201, 'Second', 'shown')] });
  await app.check();
  expected.push(shown('Second', 'shown'));
  assert.deepEqual(await app.noticesUntil(expected.length), expected);
  assert.match(app.state(), /"200","201"\]}$/);
});

test('the state keeps the last 300 announced ids, so one that dropped out is announced again', async () => {
  const app = await newsApp();
  const ids = Array.from({ length: 310 }, (_, i) => i + 1);
  serveFeed = sendJSON({ ok: true, messages: ids.map((id) => message(id, `M${id}`)) });
  assert.equal((await app.check()).unread, 310);
  assert.deepEqual(await app.noticesUntil(1), [shown('M1', 'body 1')]);
  assert.deepEqual(JSON.parse(app.state()).toasted, ids.slice(10).map(String));

  serveFeed = sendJSON({ ok: true, messages: [message(1, 'M1 again'), message(310, 'M310')] });
  await app.check();
  assert.deepEqual(await app.noticesUntil(2), [shown('M1', 'body 1'), shown('M1 again', 'body 1')]);
});

test('feeds that cannot be read are refused and leave the state alone', async () => {
  const app = await newsApp();
  const cases = [
    { name: 'text id', serve: sendJSON('{"ok":true,"messages":[{"id":"7","title":"T"}]}') },
    { name: 'fractional id', serve: sendJSON('{"ok":true,"messages":[{"id":7.5,"title":"T"}]}') },
    { name: 'ok false', serve: sendJSON({ ok: false, messages: [message(7, 'T')] }) },
    { name: 'not JSON', serve: (req, res) => res.end('<html>maintenance</html>') },
    {
      name: 'over 512 KiB',
      serve: sendJSON({ ok: true, messages: [message(7, 'T', 'x'.repeat(600 * 1024))] }),
    },
  ];
  for (const c of cases) {
    serveFeed = c.serve;
    assert.deepEqual(await app.check(), { error: 'bad feed', ok: false }, c.name);
  }
  assert.equal(app.state(), undefined);

  // A value that ends inside the limit is read even when more follows.
  serveFeed = sendJSON('{"ok":true,"messages":[]}' + ' '.repeat(600 * 1024));
  assert.equal((await app.check()).ok, true);
});

test('a redirect is followed and the address keeps its own query', async () => {
  serveFeed = (req, res) => {
    if (req.url.startsWith('/old')) {
      res.writeHead(302, { Location: '/new/feed' });
      return res.end();
    }
    sendJSON({ ok: true, messages: [message(5, 'Moved')] })(req, res);
  };
  const app = await newsApp(`${feedBase}/old?channel=beta`);
  feedRequests.length = 0;
  const reply = await app.check();
  assert.equal(reply.ok, true);
  assert.equal(reply.messages[0].title, 'Moved');
  assert.deepEqual(
    feedRequests.map((r) => r.url),
    ['/old?channel=beta?v=1.3.0', '/new/feed'],
  );
});

test('no feed server, or one whose certificate is not trusted, is "offline"', async () => {
  const dir = scratchDir('sk-news-tls-');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'),
  ], { stdio: 'ignore' });
  let reached = false;
  const tls = https.createServer(
    { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) },
    (req, res) => {
      reached = true;
      res.end('{"ok":true}');
    },
  );
  await new Promise((resolve) => tls.listen(0, '127.0.0.1', resolve));
  try {
    const secure = await newsApp(`https://127.0.0.1:${tls.address().port}/feed`);
    assert.deepEqual(await secure.check(), { error: 'offline', ok: false });
    assert.equal(reached, false);
    assert.equal(secure.state(), undefined);
    // Still serving after the failed handshake.
    assert.deepEqual(await secure.markRead('{"ids":["1"]}'), { ok: true });
  } finally {
    tls.close();
  }

  const closed = http.createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const port = closed.address().port;
  await new Promise((resolve) => closed.close(resolve));
  const nobody = await newsApp(`http://127.0.0.1:${port}/feed`);
  assert.deepEqual(await nobody.check(), { error: 'offline', ok: false });
});

test('a feed server that never answers is "offline" after the 10 s limit', async () => {
  serveFeed = () => {};
  const app = await newsApp();
  const start = Date.now();
  assert.deepEqual(await app.check(), { error: 'offline', ok: false });
  assert.ok(Date.now() - start >= 9500, 'given up by the time-out, not at once');
  assert.equal(app.state(), undefined);
});
