// Search as you type in the program's own window (bench/app_window.mjs):
// "report" typed into the name box at eight keys a second, key by key over
// the debugging socket as a keyboard would, with the quick index holding
// the tree bench/index.mjs searches (1,000,000 entries; every seventh file
// is a "report-…" one, so that every key's answer has some 140,000 hits).
//
// usage: node bench/typing.mjs [--entries N] [--rounds N]
//   --entries N  entries of the tree (default 1000000; made once in
//                build/bench-index-tree, shared with bench/index.mjs)
//   --rounds N   times the word is typed, each from an empty box (default 5)
//
// Reports, over every key of every round: the time from the key to the
// end of the frame that first drew a row of its answer (p50, p95, max; a
// key whose answer a later key replaced before any row of it was drawn
// counts as replaced), and the longest main-thread task while typing (the browser's long-task
// records, which start at 50 ms).
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { ensureWebSocket, openAppWindow } from './app_window.mjs';
import { makeIndexTree } from './index_tree.mjs';

const { values } = parseArgs({ options: { entries: { type: 'string', default: '1000000' }, rounds: { type: 'string', default: '5' } } });
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const tree = join(root, 'build', 'bench-index-tree');
const word = 'report';
const KEY_GAP_MS = 125;
// After the last key: the answer's rows, and the page settling, before the
// next round starts from an empty box.
const SETTLE_MS = 1500;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const percentile = (list, p) => list.slice().sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];

if (!ensureWebSocket()) process.exit();
makeIndexTree(tree, Number(values.entries));
const app = await openAppWindow({ env: { SK_TEST_INDEX: tree } });
try {
  const built = Date.now();
  while (!(await app.evaluate(() => api('/api/index').then((s) => s.state === 'ready' && s.pending === 0)))) await sleep(200);
  console.error(`index ready after ${Date.now() - built} ms`);
  // Which key asked for which name, when each answer's first row was
  // painted (a frame after the rows changed, once that frame is out), and
  // the long tasks.
  await app.evaluate((folder) => {
    const bench = { keys: [], painted: new Map(), longTasks: [], lastKeyAt: 0 };
    window.typingBench = bench;
    setRoots([folder]);
    document.addEventListener('keydown', (e) => { bench.lastKeyAt = e.timeStamp; }, true);
    $('qName').addEventListener('input', () => bench.keys.push({ at: bench.lastKeyAt, name: $('qName').value }));
    new MutationObserver(() => {
      const name = state.searchCrit?.name;
      if (name === undefined || bench.painted.has(name) || state.results.length === 0) return;
      if ($('spacer').querySelector('.tr') === null) return;
      bench.painted.set(name, null);
      // The frame's drawing follows its animation callbacks in the same
      // task; a task of the highest priority posted from one runs next,
      // before the page's own queued work.
      requestAnimationFrame(() => {
        scheduler.postTask(() => bench.painted.set(name, performance.now()), { priority: 'user-blocking' });
      });
    }).observe($('spacer'), { childList: true });
    new PerformanceObserver((list) => { for (const e of list.getEntries()) bench.longTasks.push(e.duration); })
      .observe({ type: 'longtask' });
  }, tree);
  // The browser's own start-up work would otherwise share the machine with
  // the first round.
  await sleep(2000);

  const delays = [];
  const longTasks = [];
  let replaced = 0;
  for (let round = 0; round < Number(values.rounds); round++) {
    await app.evaluate(() => {
      newSearch();
      typingBench.keys = [];
      typingBench.painted = new Map();
      typingBench.longTasks = [];
    });
    await sleep(300);
    const start = Date.now();
    for (let i = 0; i < word.length; i++) {
      await sleep(start + i * KEY_GAP_MS - Date.now());
      const key = word[i];
      const code = `Key${key.toUpperCase()}`;
      const vk = key.toUpperCase().charCodeAt(0);
      await app.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text: key, windowsVirtualKeyCode: vk });
      await app.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: vk });
    }
    await sleep(SETTLE_MS);
    const result = await app.evaluate(() => ({
      keys: typingBench.keys,
      painted: Object.fromEntries(typingBench.painted),
      longTasks: typingBench.longTasks,
      found: state.results.length,
      status: $('stText').textContent,
    }));
    for (const { at, name } of result.keys) {
      const painted = result.painted[name];
      if (typeof painted === 'number') delays.push(painted - at);
      else replaced++;
    }
    longTasks.push(...result.longTasks);
    console.error(`round ${round + 1}: ${result.keys.length} keys, ${result.found} hits, "${result.status}"`);
  }

  const ms = (v) => (v === undefined ? 'n/a' : `${v.toFixed(1)} ms`);
  console.log(`| key to the first row of its answer painted, p50 | ${ms(percentile(delays, 0.5))} |`);
  console.log(`| p95 | ${ms(percentile(delays, 0.95))} |`);
  console.log(`| max | ${ms(Math.max(...delays))} (${delays.length} keys measured, ${replaced} replaced first) |`);
  console.log(`| longest main-thread task while typing | ${longTasks.length ? ms(Math.max(...longTasks)) : 'none over 50 ms'}` +
    ` (${longTasks.length} over 50 ms) |`);
} finally {
  await app.close();
}
