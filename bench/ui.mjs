// Browser benchmark of the results table: streams a search with a very
// large number of hits into the real page, in the window the program opens
// itself (bench/app_window.mjs), then scrolls the table.
//
// usage: node bench/ui.mjs [--files N] [--sort KEY] [--name TEXT]
//   --files N   hits to stream (default 300000; the tree is made once, in
//               build/bench-ui-tree-N, and reused)
//   --sort KEY  a header to sort by while the hits stream (n, d, s, m, x)
//   --name TEXT a name to search for ("contains"), so that every row drawn
//               marks it (the tree's files are named item-F-I.EXT)
//
// Reports: the time from the last "r" event to the final redraw, the longest
// main-thread task while the hits stream (from the browser's long-task
// records, which start at 50 ms), and frame times while the table scrolls.
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { ensureWebSocket, openAppWindow } from './app_window.mjs';

const { values } = parseArgs({ options: { files: { type: 'string', default: '300000' }, sort: { type: 'string' }, name: { type: 'string', default: '' } } });
const total = Number(values.files);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const tree = join(root, 'build', `bench-ui-tree-${total}`);

function makeTree() {
  const marker = `${tree}.done`;
  if (existsSync(marker)) return;
  const exts = ['txt', 'pdf', 'jpg', 'mp3', 'zip', 'js', 'docx', 'png', 'log', 'bin'];
  const perFolder = 1000;
  for (let f = 0; f * perFolder < total; f++) {
    const dir = join(tree, `folder-${String(f).padStart(4, '0')}`);
    mkdirSync(dir, { recursive: true });
    for (let i = 0; i < perFolder && f * perFolder + i < total; i++) {
      writeFileSync(join(dir, `item-${f}-${i}.${exts[i % exts.length]}`), '');
    }
  }
  writeFileSync(marker, '');
}

const percentile = (list, p) => list.slice().sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];

if (!ensureWebSocket()) process.exit();
makeTree();
const app = await openAppWindow();
// The browser's own start-up work (some 0.6 s of processor time in the
// first seconds, in a renderer of its own) would otherwise share the
// machine with the search.
await new Promise((r) => setTimeout(r, 3000));
const stats = await app.evaluate(async ({ folder, sort, name }) => {
  const longTasks = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); })
    .observe({ type: 'longtask' });
  setRoots([folder]);
  document.getElementById('qName').value = name;
  if (sort) headerClick(sort);
  let lastR = 0;
  let rEvents = 0;
  const makeQueue = hitQueue;
  hitQueue = (onHits) => {
    const queue = makeQueue(onHits);
    const add = queue.add;
    queue.add = (text) => {
      lastR = performance.now();
      rEvents++;
      add(text);
    };
    return queue;
  };
  const started = performance.now();
  search();
  const doneAt = await new Promise((resolve) => {
    new MutationObserver(() => {
      if (/^(Done|Stopped|Error)/.test(document.getElementById('stText').textContent)) resolve(performance.now());
    }).observe(document.getElementById('stText'), { childList: true, characterData: true, subtree: true });
  });
  // A sorted view may still be taking in its last hits when "done" is shown.
  while (viewBehind) await new Promise((r) => setTimeout(r, 5));
  const painted = await new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()))));
  await new Promise((r) => setTimeout(r, 200));
  const streamTasks = longTasks.slice();

  const body = document.getElementById('tbody');
  const frames = [];
  await new Promise((resolve) => {
    let prev = 0;
    let n = 0;
    const step = (t) => {
      if (prev) frames.push(t - prev);
      prev = t;
      body.scrollTop += 340;
      if (++n < 300) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame(step);
  });
  return {
    hits: state.results.length, rEvents, streamMs: doneAt - started, lastRToRedraw: painted - lastR,
    doneToRedraw: painted - doneAt, longest: Math.max(0, ...streamTasks), longTasks: streamTasks.length,
    status: document.getElementById('stText').textContent, frames,
    rowsInDocument: document.querySelectorAll('#spacer .tr').length,
  };
}, { folder: tree, sort: values.sort || null, name: values.name });
await app.close();

const f = stats.frames;
console.log(`hits streamed:                     ${stats.hits} in ${stats.rEvents} "r" events (${stats.status})`);
console.log(`search start to "done" handled:    ${stats.streamMs.toFixed(0)} ms`);
console.log(`last "r" event to final redraw:    ${stats.lastRToRedraw.toFixed(0)} ms (of which after "done": ${stats.doneToRedraw.toFixed(0)} ms)`);
console.log(`longest main-thread task (stream): ${stats.longTasks ? stats.longest.toFixed(0) + ' ms' : 'none over 50 ms'} (${stats.longTasks} over 50 ms)`);
console.log(`frame time while scrolling:        median ${percentile(f, 0.5).toFixed(1)} ms, p95 ${percentile(f, 0.95).toFixed(1)} ms, max ${Math.max(...f).toFixed(1)} ms over ${f.length} frames`);
console.log(`rows in the document:              ${stats.rowsInDocument}`);
