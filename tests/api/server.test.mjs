import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { startApp, request, openStream } from './helpers.mjs';

const apps = [];
async function app() {
  const a = await startApp();
  apps.push(a);
  return a;
}
after(() => apps.forEach((a) => a.proc.kill()));

const guardedRoutes = [
  '/api/info', '/api/ls', '/api/search', '/api/stop', '/api/open', '/api/export', '/api/alive',
  '/api/file', '/api/peek', '/api/trash', '/api/news', '/api/news/read', '/api/setup/info', '/api/setup/install',
  '/api/setup/launch',
];

test('every API route refuses a request without the token', async () => {
  const { base } = await app();
  for (const route of guardedRoutes) {
    for (const method of ['GET', 'POST']) {
      const res = await request(base + route, { method });
      assert.equal(res.status, 403, `${method} ${route}`);
      assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', route);
      assert.equal(res.headers['x-content-type-options'], 'nosniff', route);
      assert.equal(res.body.toString(), 'forbidden\n', route);
    }
  }
});

test('the guard takes the header first and the query parameter second', async () => {
  const { base, token } = await app();
  const cases = [
    { name: 'header', url: '/api/info', headers: { 'X-Token': token }, allowed: true },
    { name: 'query', url: `/api/info?t=${token}`, headers: {}, allowed: true },
    { name: 'wrong header, right query', url: `/api/info?t=${token}`, headers: { 'X-Token': 'x' }, allowed: false },
    { name: 'upper case', url: `/api/info?t=${token.toUpperCase()}`, headers: {}, allowed: /[a-f]/.test(token) ? false : true },
    { name: 'one short', url: `/api/info?t=${token.slice(1)}`, headers: {}, allowed: false },
  ];
  for (const c of cases) {
    const res = await request(base + c.url, { headers: c.headers });
    assert.equal(res.status !== 403, c.allowed, c.name);
  }
});

test('embedded pages are served without a token', async () => {
  const { base } = await app();
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47]);
  const pages = [
    ['/', 'text/html; charset=utf-8', '<title>Seekwell — Tarnwick</title>'],
    ['/index.html', 'text/html; charset=utf-8', '<title>Seekwell — Tarnwick</title>'],
    ['/index.html', 'text/html; charset=utf-8', 'function takeToken('],
    ['/setup.html', 'text/html; charset=utf-8', '<title>Seekwell Setup</title>'],
    ['/setup.html', 'text/html; charset=utf-8', 'function takeToken('],
    ['/logo.png', 'image/png', png],
    ['/favicon.png', 'image/png', png],
  ];
  for (const [path, type, marker] of pages) {
    const res = await request(base + path);
    assert.equal(res.status, 200, path);
    assert.equal(res.headers['content-type'], type, path);
    assert.ok(res.body.includes(marker), path);
  }
});

// A page runs only its own scripts, in no frame, and tells no one where a
// request came from: its address may carry the token.
test('the pages are sent with a policy that lets only their own scripts run, no framing and no referrer', async () => {
  const { base } = await app();
  for (const path of ['/', '/index.html', '/setup.html']) {
    const res = await request(base + path);
    const scripts = [...res.body.toString().matchAll(/<script>([\s\S]*?)<\/script>/g)].map(([, body]) => body);
    assert.ok(scripts.length >= 2, path);
    const hashes = scripts.map((body) => `'sha256-${createHash('sha256').update(body).digest('base64')}'`);
    assert.equal(res.headers['content-security-policy'],
      `default-src 'none'; script-src ${hashes.join(' ')}; style-src 'unsafe-inline'; img-src 'self'; ` +
      "media-src 'self'; frame-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
      path);
    assert.doesNotMatch(res.body.toString(), /<script [^>]*>|\son[a-z]+=|javascript:/i, `${path}: nothing the policy refuses`);
    assert.equal(res.headers['x-frame-options'], 'DENY', path);
    assert.equal(res.headers['referrer-policy'], 'no-referrer', path);
  }
});

test('paths outside the route table are 404', async () => {
  const { base, token } = await app();
  for (const path of ['/api/news/', '/api/search/', '/api/nothing', '/api/info/x', '/missing.html', '/token.js']) {
    const res = await request(`${base}${path}?t=${token}`);
    assert.equal(res.status, 404, path);
  }
});

test('two starts listen on two ports with two tokens that do not open each other', async () => {
  const [a, b] = await Promise.all([app(), app()]);
  assert.notEqual(a.base, b.base);
  assert.notEqual(a.token, b.token);
  for (const { token } of [a, b]) assert.match(token, /^[0-9a-f]{32}$/);
  assert.equal((await request(`${a.base}/api/info?t=${b.token}`)).status, 403);
  assert.equal(a.path, '/');
});

test('the liveness stream greets at once with an event-stream reply', async () => {
  const { base, token } = await app();
  const stream = await openStream(`${base}/api/alive?t=${token}`);
  assert.equal(stream.res.statusCode, 200);
  assert.equal(stream.res.headers['content-type'], 'text/event-stream');
  assert.equal(stream.res.headers['cache-control'], 'no-cache');
  assert.equal(stream.text, ': hi\n\n');
  stream.close();
});
