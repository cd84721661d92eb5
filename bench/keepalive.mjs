// Times the second request on a kept-alive connection: with Nagle's
// algorithm on, a reply written in two pieces waits for the delayed
// acknowledgement of the first (some 40 ms) before the second piece leaves.
//
//   node bench/keepalive.mjs [--binary PATH] [--connections N]
//
// Starts the program (build/linux/seekwell unless told otherwise) with
// private folders and no display, opens N connections one after another,
// sends two GET /api/info on each and reports the median, minimum and
// maximum time of the second request, in milliseconds.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import net from 'node:net';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const binary = option('--binary', join(root, 'build', 'linux', 'seekwell'));
const connections = Number(option('--connections', '50'));

function start() {
  const home = mkdtempSync(join(tmpdir(), 'sk-bench-keepalive-'));
  const env = { ...process.env, HOME: home, AppData: join(home, 'config'), LOCALAPPDATA: join(home, 'local') };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const proc = spawn(binary, ['--portable'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ proc, url: new URL(out.split('\n')[0]) });
    });
    proc.on('exit', () => reject(new Error('the program ended before it gave its address')));
  });
}

// Sends one request on `socket` and resolves once its whole reply (sized by
// Content-Length) has arrived.
function roundTrip(socket, request) {
  return new Promise((resolve) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk.toString('latin1');
      const end = text.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number((text.match(/\r\nContent-Length: (\d+)/i) || [])[1] || 0);
      if (text.length < end + 4 + length) return;
      socket.off('data', onData);
      resolve();
    };
    socket.on('data', onData);
    socket.write(request);
  });
}

const { proc, url } = await start();
const request = `GET /api/info?t=${url.searchParams.get('t')} HTTP/1.1\r\nHost: ${url.host}\r\n\r\n`;
const times = [];
for (let i = 0; i < connections; i++) {
  const socket = await new Promise((resolve) => {
    const s = net.connect({ host: url.hostname, port: Number(url.port) }, () => resolve(s));
  });
  await roundTrip(socket, request);
  const started = process.hrtime.bigint();
  await roundTrip(socket, request);
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  socket.destroy();
}
proc.kill();
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`second request on a kept-alive connection, ${connections} connections: ` +
  `median ${median.toFixed(2)} ms, min ${times[0].toFixed(2)} ms, max ${times.at(-1).toFixed(2)} ms`);
