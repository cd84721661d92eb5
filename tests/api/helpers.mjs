// Starts the real Linux binary and talks to it over loopback HTTP.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import http from 'node:http';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const binary =
  process.env.SK_BINARY || join(process.env.SK_BUILD_ROOT || join(root, 'build'), 'linux', 'seekwell');
// The checked builds (scripts/build asan or tsan) keep shadow memory beside
// the program's own, some times its size: a bound on memory grows with it.
export const memoryScale = /\/(asan|tsan)\/seekwell$/.test(binary) ? 4 : 1;
export const standInDir = join(dirname(fileURLToPath(import.meta.url)), 'stand-in');

export function scratchDir(prefix = 'sk-api-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Environment with private per-user folders and no graphical display, so
// that the program prints its page address instead of opening a browser.
export function privateEnv(home, extra = {}) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return { ...env, HOME: home, AppData: join(home, 'config'), LOCALAPPDATA: join(home, 'local'), ...extra };
}

// The JSON lines that a stand-in has appended to `path`, none when it has
// written nothing yet. Only whole lines count: a stand-in may have created
// the file, or begun its line, and not yet finished writing it.
export function recordedLines(path) {
  const text = existsSync(path) ? readFileSync(path, 'utf8') : '';
  return text.slice(0, text.lastIndexOf('\n') + 1).split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// The page address that a launch file leads to (its refresh), as a browser
// reads it.
export function launchFilePage(path) {
  const [, url] = readFileSync(path, 'utf8').match(/<meta http-equiv="refresh" content="0; url=([^"]+)">/) ?? [];
  if (!url) throw new Error(`no refresh in ${path}`);
  return url.replaceAll('&amp;', '&');
}

// Starts the program; resolves once its page address is known: printed on
// standard output (with the token in the fragment), or, when `argsFile` is
// given, the address the stand-in browser landed on by way of the launch
// file whose file: address it was given (`launchUrl`, the file's path
// `launchFile`). With SK_FAKE_OPEN_PAGE=0 in `env` the stand-in leaves the
// file alone and `url` is read from it here. The result's `exited`
// resolves with the exit code and time. `cwd` is the program's working
// folder.
export function startApp({ args = ['--portable'], env, argsFile, cwd } = {}) {
  const home = scratchDir();
  const proc = spawn(binary, args, { cwd, env: env || privateEnv(home), stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve({ code, at: Date.now() })));
  const address = new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve({ url: line });
    });
    if (argsFile) {
      const opensPage = env?.SK_FAKE_OPEN_PAGE !== '0';
      const timer = setInterval(() => {
        if (!existsSync(argsFile)) return;
        const lines = readFileSync(argsFile, 'utf8').split('\n');
        if (!lines.includes('end')) return;
        const launchUrl = lines[0].slice('--app='.length);
        const page = lines.find((l) => l.startsWith('page '));
        const error = lines.find((l) => l.startsWith('error'));
        if (opensPage && !page && !error) return;
        clearInterval(timer);
        if (error) reject(new Error(`the stand-in browser failed: ${error}`));
        const launchFile = fileURLToPath(launchUrl);
        resolve({ launchUrl, launchFile, url: opensPage ? page.slice('page '.length) : launchFilePage(launchFile) });
      }, 50);
      exited.then(() => clearInterval(timer));
    }
    exited.then(() => reject(new Error('the program ended before it gave its address')));
  });
  return address.then(({ url, launchUrl, launchFile }) => {
    const u = new URL(url);
    const token = new URLSearchParams(u.hash.slice(1)).get('t');
    return { proc, exited, url, launchUrl, launchFile, base: u.origin, token, path: u.pathname };
  });
}

// One request with the raw headers and body of the reply; `body`, when
// given, is sent as the request's body.
// Runs the program to its end, as a command line would; resolves with its
// exit status and output. `user` ({uid, gid}) runs it as that user, from
// `program` (a copy that user may run) instead of the build's.
export function runCommand(args, { cwd, env, onStart, user, program = binary } = {}) {
  return new Promise((resolve) => {
    const proc = spawn(program, args, { cwd, env, ...user });
    let out = '';
    let err = '';
    proc.stdout.on('data', (chunk) => { out += chunk; });
    proc.stderr.on('data', (chunk) => { err += chunk; });
    proc.on('close', (status) => resolve({ status, out, err }));
    onStart?.(proc);
  });
}

export function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// Runs one search on the app to its end: the status, headers, raw text and
// events in order ({ event, text, data }); `onEvent` sees each as it comes,
// `params` is added to the query string.
export function runSearch(app, criteria, { onEvent, params = '' } = {}) {
  const url = `${app.base}/api/search?t=${app.token}&q=${encodeURIComponent(JSON.stringify(criteria))}${params}`;
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let raw = '';
      const events = [];
      let parsed = 0;
      res.setEncoding('utf8');
      res.on('data', (chunk) => {
        raw += chunk;
        let end;
        while ((end = raw.indexOf('\n\n', parsed)) >= 0) {
          const block = raw.slice(parsed, end);
          parsed = end + 2;
          const [, event, data] = block.match(/^event: (.*)\ndata: (.*)$/) || [];
          events.push({ event, text: data, data: JSON.parse(data) });
          onEvent?.(events.at(-1));
        }
      });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, raw, events }));
    }).on('error', reject);
  });
}

// The names of the hits of a search's events (plain form), sorted.
export function hitNames(events) {
  return events.filter((e) => e.event === 'r').flatMap((e) => e.data.map((r) => r.n)).sort();
}

// The hits of packed "r" events (their data, in order) as the plain form
// gives them. With packed=2 a line sent before is its number, from 1, among
// the lines the stream sent as strings.
export function unpackedHits(batches) {
  const lines = [];
  const lineOf = (l) => {
    if (typeof l === 'string') lines.push(l);
    return typeof l === 'number' ? lines[l - 1] : l;
  };
  return batches.flatMap(({ hits, dirs, dirs64 = [] }) => {
    const dirBytes = new Map(dirs64);
    return hits.map(([n, d, s, m, c, f = 0, g = 0, n64, line]) => {
      const l = lineOf(line);
      return {
        n, d: dirs[d], s, m, c, ...(f && { f: true }), ...(g && { g }), ...(l && { l }), ...(n64 && { n64 }),
        ...(dirBytes.has(d) && { d64: dirBytes.get(d) }),
      };
    });
  });
}

// Opens an event stream; resolves with the response once `until` has
// arrived in the body. `close()` ends the connection.
export function openStream(url, until = ': hi\n\n') {
  return new Promise((resolve, reject) => {
    const req = http.get(url, (res) => {
      let text = '';
      const stream = { res, get text() { return text; }, close: () => req.destroy() };
      if (res.statusCode !== 200) return resolve(stream);
      res.on('data', (c) => {
        text += c;
        if (text.includes(until)) resolve(stream);
      });
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? undefined : reject(e)));
  });
}

// How far the resident memory of process `pid` peaked above where it stood
// when `work` began, in bytes: the peak is first reset to the present (a
// Linux process's own user may do so through its clear_refs).
export async function peakMemoryGrowth(pid, work) {
  const kB = (key) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))[1]);
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
  const start = kB('VmHWM');
  await work();
  return (kB('VmHWM') - start) * 1024;
}
