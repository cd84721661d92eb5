// Browser benchmark of the results table: streams a search with a very
// large number of hits into the real page, in the window the program opens
// itself (bench/app_window.mjs), then scrolls the table.
//
// usage: node bench/ui.mjs [--files N] [--sort KEY] [--name TEXT] [--feed N [--groups G]]
//   --files N   hits to stream (default 300000; the tree is made once, in
//               build/bench-ui-tree-N, and reused)
//   --sort KEY  a header to sort by while the hits stream (n, d, s, m, x)
//   --name TEXT a name to search for ("contains"), so that every row drawn
//               marks it (the tree's files are named item-F-I.EXT)
//   --feed N    no tree and no walk: the page's own request for the search
//               is answered in the page by a stream of N made-up hits in
//               the packed form (folders of 1,000), as fast as the page
//               reads it; for more hits than a search may send
//   --groups G  with --feed: a duplicates search whose made-up hits come
//               in G groups of equal size, one after another, largest
//               first, as the server sends them
//
// Reports: the time from the last "r" event to the final redraw, the longest
// main-thread task while the hits stream (from the browser's long-task
// records, which start at 50 ms), the page's heap per hit once every hit is
// in (after a full collection; the script heap and the array buffers'
// memory beside it), the time of a header click by each column in each
// direction, and frame times while the table scrolls.
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { ensureWebSocket, openAppWindow } from './app_window.mjs';

const { values } = parseArgs({ options: {
  files: { type: 'string', default: '300000' }, sort: { type: 'string' }, name: { type: 'string', default: '' },
  feed: { type: 'string' }, groups: { type: 'string' },
} });
const feed = values.feed ? Number(values.feed) : 0;
const groups = values.groups ? Number(values.groups) : 0;
if (groups && !feed) {
  console.error('--groups needs --feed');
  process.exit(2);
}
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

// Stands in, inside the page, for the server's answer to the page's search
// request: `count` hits in "r" events of 500 (as the server batches them),
// folders of 1,000, names in no order and some with capitals, then "done";
// in `groups` duplicate groups when that is not 0. The page reads it
// through its own reader, chunk by chunk as it asks.
function feedInPage({ count, groups }) {
  const exts = ['txt', 'pdf', 'jpg', 'mp3', 'zip', 'js', 'docx', 'png', 'log', 'bin'];
  const prefixes = ['item-', 'Photo ', 'IMG_', 'report-'];
  const encoder = new TextEncoder();
  const started = performance.now();
  let sent = 0;
  const event = () => {
    const hits = [];
    const dirs = [];
    for (let k = 0; k < 500 && sent < count; k++, sent++) {
      const folder = Math.floor(sent / 1000);
      if (dirs.length === 0 || dirs[dirs.length - 1] !== folder) dirs.push(folder);
      const number = (Math.imul(sent, 2654435761) >>> 0) % 10000000;
      const name = prefixes[folder % 4] + number + '.' + exts[sent % 10];
      const group = groups ? Math.floor((sent * groups) / count) + 1 : 0;
      const size = groups ? (groups - group + 1) * 1024 : (sent * 7919) % 1000003;
      hits.push(`[${JSON.stringify(name)},${dirs.length - 1},${size},` +
        `${1600000000000 + ((sent * 104729) % 100000000) * 1000},1500000000000${groups ? `,0,${group}` : ''}]`);
    }
    const folders = dirs.map((f) => JSON.stringify(`/feed/folder-${String(f).padStart(4, '0')}`));
    return `event: r\ndata: {"hits":[${hits.join(',')}],"dirs":[${folders.join(',')}]}\n\n`;
  };
  const real = window.fetch;
  window.fetch = (url, options) => {
    if (!String(url).startsWith('/api/search')) return real(url, options);
    sent = 0;
    return Promise.resolve(new Response(new ReadableStream({
      pull(controller) {
        if (sent >= count) {
          const done = { count, scanned: count, ms: Math.round(performance.now() - started), stopped: false, limit: false };
          controller.enqueue(encoder.encode(`event: done\ndata: ${JSON.stringify(done)}\n\n`));
          controller.close();
          return;
        }
        // Some 64 KiB at a time, as the network hands them over.
        let text = '';
        while (text.length < 65536 && sent < count) text += event();
        controller.enqueue(encoder.encode(text));
      },
    }), { headers: { 'Content-Type': 'text/event-stream' } }));
  };
}

// The page's heap after a full collection: the script heap and the memory
// of array buffers beside it, in bytes.
async function heapNow(app) {
  await app.send('HeapProfiler.collectGarbage');
  const usage = await app.send('Runtime.getHeapUsage');
  return { script: usage.usedSize, buffers: usage.backingStorageSize ?? 0 };
}

if (!ensureWebSocket()) process.exit();
if (!feed) makeTree();
const app = await openAppWindow();
// The browser's own start-up work (some 0.6 s of processor time in the
// first seconds, in a renderer of its own) would otherwise share the
// machine with the search.
await new Promise((r) => setTimeout(r, 3000));
if (feed) await app.evaluate(feedInPage, { count: feed, groups });
const heapBefore = await heapNow(app);
const stats = await app.evaluate(async ({ folder, sort, name, duplicates }) => {
  const longTasks = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) longTasks.push(e.duration); })
    .observe({ type: 'longtask' });
  setRoots([folder]);
  document.getElementById('qName').value = name;
  document.getElementById('optDup').checked = duplicates;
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
  return {
    hits: state.results.length, rEvents, streamMs: doneAt - started, lastRToRedraw: painted - lastR,
    doneToRedraw: painted - doneAt, longest: Math.max(0, ...longTasks), longTasks: longTasks.length,
    status: document.getElementById('stText').textContent,
  };
}, { folder: feed ? '/feed' : tree, sort: values.sort || null, name: values.name, duplicates: groups > 0 });
const heapAfter = await heapNow(app);

// A header click by each column, first order then the other; the view is
// back in arrival order between two columns.
const sorts = await app.evaluate(async () => {
  state.sortK = null;
  state.sortDir = 1;
  applyView();
  const times = {};
  for (const k of ['n', 'd', 's', 'm', 'x']) {
    const took = [];
    for (let click = 0; click < 3; click++) {
      const t = performance.now();
      headerClick(k);
      if (click < 2) took.push(performance.now() - t);
      await new Promise((r) => setTimeout(r, 50));
    }
    times[k] = took;
  }
  // A filter typed over every hit, sorted by name and in arrival order.
  const filterBox = document.getElementById('filterIn');
  for (const [k, label] of [['n', 'filter, sorted by name'], [null, 'filter, arrival order']]) {
    state.sortK = k;
    applyView();
    const t = performance.now();
    filterBox.value = '7';
    applyView();
    times[label] = [performance.now() - t, state.view.length];
    filterBox.value = '';
  }
  state.sortK = null;
  applyView();
  return times;
});
const heapSorted = await heapNow(app);

const scroll = await app.evaluate(async () => {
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
  return { frames, rowsInDocument: document.querySelectorAll('#spacer > *').length };
});

const f = scroll.frames;
const perHit = (heap, part) => ((heap[part] - heapBefore[part]) / stats.hits).toFixed(1);
console.log(`hits streamed:                     ${stats.hits} in ${stats.rEvents} "r" events (${stats.status})`);
if (groups) console.log(`duplicate groups:                  ${groups}`);
console.log(`search start to "done" handled:    ${stats.streamMs.toFixed(0)} ms`);
console.log(`last "r" event to final redraw:    ${stats.lastRToRedraw.toFixed(0)} ms (of which after "done": ${stats.doneToRedraw.toFixed(0)} ms)`);
console.log(`longest main-thread task (stream): ${stats.longTasks ? stats.longest.toFixed(0) + ' ms' : 'none over 50 ms'} (${stats.longTasks} over 50 ms)`);
for (const [when, heap] of [['every hit in', heapAfter], ['sorted by each', heapSorted]]) {
  console.log(`heap per hit, ${when}:`.padEnd(35) + `${perHit(heap, 'script')} B script heap + ${perHit(heap, 'buffers')} B array buffers`);
}
for (const [k, [first, second]] of Object.entries(sorts)) {
  if (k.length === 1) console.log(`header click, column ${k}:           ${first.toFixed(0)} ms, other order ${second.toFixed(0)} ms`);
  else console.log(`${k} "7":`.padEnd(35) + `${first.toFixed(0)} ms (${second} shown)`);
}
console.log(`frame time while scrolling:        median ${percentile(f, 0.5).toFixed(1)} ms, p95 ${percentile(f, 0.95).toFixed(1)} ms, max ${Math.max(...f).toFixed(1)} ms over ${f.length} frames`);
console.log(`rows in the document:              ${scroll.rowsInDocument}`);
await app.close();
