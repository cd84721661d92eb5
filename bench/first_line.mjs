// What a content hit's first matching line costs: the same content search
// with its lines and with "firstLine": false, in pairs whose order
// alternates, through the API in each form of the stream (Result objects,
// packed=1, and packed=2, the page's, which sends each line once) and from
// the command line with --json. curl reads each stream to its end, as in
// bench/run. Prints each side's median wall time, the program's processor
// time for the search (user and system, from /proc), the bytes sent, and
// the median of the pairs' ratios (with / without).
// usage: node bench/first_line.mjs [--tree DIR] [--word TEXT] [--pairs N]
//   (default the bench/make-tree tree of 200,000 files, made when missing;
//   ZÜRICH, in one file in three; 15 pairs; SK_BINARY picks another binary)
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { binary, privateEnv, scratchDir, startApp, openStream } from '../tests/api/helpers.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const tree = option('--tree', join(root, 'build', 'bench-tree'));
const word = option('--word', 'ZÜRICH');
const pairs = Number(option('--pairs', '15'));
if (!existsSync(tree)) execFileSync(join(root, 'bench', 'make-tree'), [tree], { stdio: 'inherit' });

const home = scratchDir('sk-bench-line-');
const app = await startApp({ env: privateEnv(home, { SK_TEST_INDEX: 'off' }) });
const alive = openStream(`${app.base}/api/alive?t=${app.token}`);

// The program's processor seconds so far, user and system.
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const cpuOf = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return { user: Number(fields[11]) / ticksPerSecond, sys: Number(fields[12]) / ticksPerSecond };
};

// Runs a command to its end; resolves with its wall seconds and what it
// printed on standard output.
const run = (command, commandArgs) => new Promise((resolve, reject) => {
  const started = process.hrtime.bigint();
  const child = spawn(command, commandArgs, { stdio: ['ignore', 'pipe', 'inherit'], env: privateEnv(home) });
  let out = '';
  child.stdout.on('data', (chunk) => { out += chunk; });
  child.on('error', reject);
  child.on('exit', (code) => {
    if (code !== 0 && code !== 1) reject(new Error(`${command} ended with ${code}`));
    resolve({ wall: Number(process.hrtime.bigint() - started) / 1e9, out });
  });
});

const criteria = (firstLine) => ({ roots: [tree], content: word, hidden: true, subfolders: true, firstLine });
// One search through the API: curl prints the bytes it read.
const api = (params) => async (firstLine) => {
  const url = `${app.base}/api/search?t=${app.token}${params}&q=${encodeURIComponent(JSON.stringify(criteria(firstLine)))}`;
  const before = cpuOf(app.proc.pid);
  const { wall, out } = await run('curl', ['-sSN', '--fail', '-o', '/dev/null', '-w', '%{size_download}', url]);
  const after = cpuOf(app.proc.pid);
  return { wall, user: after.user - before.user, sys: after.sys - before.sys, bytes: Number(out) };
};
// The command line prints each hit as its JSON record.
const cli = async (firstLine) => {
  const { wall, out } = await run(binary, ['search', '--json', '--criteria', JSON.stringify(criteria(firstLine))]);
  return { wall, bytes: Buffer.byteLength(out) };
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sides = [
  ['API, Result objects', api('')],
  ['API, packed=1', api('&packed=1')],
  ['API, packed=2 (the page)', api('&packed=2')],
  ['seekwell search --json', cli],
];
console.log(`content "${word}" in ${tree}, ${pairs} pairs each, binary ${binary}`);
console.log('| side | with lines | without | wall ratio (median of pairs) | program user s | program sys s | MB sent |');
console.log('|---|---|---|---|---|---|---|');
for (const [name, search] of sides) {
  await search(true);
  await search(false);
  const runs = { true: [], false: [] };
  const ratios = [];
  for (let i = 0; i < pairs; i++) {
    const order = i % 2 === 0 ? [true, false] : [false, true];
    for (const firstLine of order) runs[firstLine].push(await search(firstLine));
    ratios.push(runs.true.at(-1).wall / runs.false.at(-1).wall);
  }
  const of = (firstLine, key) => median(runs[firstLine].map((r) => r[key]));
  const pair = (key, digits) =>
    (runs.true[0][key] === undefined ? 'n/a' : `${of(true, key).toFixed(digits)} / ${of(false, key).toFixed(digits)}`);
  console.log(`| ${name} | ${of(true, 'wall').toFixed(3)} s | ${of(false, 'wall').toFixed(3)} s | ` +
    `${median(ratios).toFixed(3)} | ${pair('user', 2)} | ${pair('sys', 2)} | ` +
    `${(of(true, 'bytes') / 1e6).toFixed(1)} / ${(of(false, 'bytes') / 1e6).toFixed(1)} |`);
}
(await alive).close();
app.proc.kill();
