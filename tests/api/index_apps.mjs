// Programs for the tests that hold an index against a walk: each with a
// home of its own and its liveness stream held open (else it would end
// itself), all ended once the file's tests are done.
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, request, openStream, privateEnv } from './helpers.mjs';

const started = [];

// `index` becomes SK_TEST_INDEX (a place, or "off"); undefined leaves it unset.
export async function start(home, index) {
  const app = await startApp({ env: privateEnv(home, index === undefined ? {} : { SK_TEST_INDEX: index }) });
  app.home = home;
  app.alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
  started.push(app);
  return app;
}

after(() => {
  for (const app of started) {
    app.alive.close();
    app.proc.kill();
  }
});

export async function indexStatus(app) {
  const res = await request(`${app.base}/api/index?t=${app.token}`);
  assert.equal(res.status, 200);
  return JSON.parse(res.body);
}
