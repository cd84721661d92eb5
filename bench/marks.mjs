// Browser benchmark of the marks in the text preview: finds and marks a
// text in texts as long as the preview ever shows (its 64 KiB cap), in the
// real page, and reports the time to mark and lay out each.
//
// usage: node bench/marks.mjs [--runs N]   (default 5; the median is shown)
import { parseArgs } from 'node:util';
import { launchBrowser, startWithPage } from '../tests/ui/helpers.mjs';

const { values } = parseArgs({ options: { runs: { type: 'string', default: '5' } } });
const cases = [
  ['ASCII, a word on every line', 'lorem ipsum dolor sit\n'.repeat(2978), 'dolor'],
  ['ASCII, every character matches', 'x'.repeat(65536), 'X'],
  ['non-ASCII, every character matches', '\u00e4'.repeat(32768), '\u00c4'],
];

const browser = await launchBrowser();
const app = await startWithPage(browser);
for (const [label, text, needle] of cases) {
  const got = await app.page.evaluate(({ text, needle, runs }) => {
    const times = [];
    let marks = 0;
    for (let i = 0; i < runs; i++) {
      const pre = document.createElement('pre');
      document.getElementById('pv').append(pre);
      const start = performance.now();
      fillMarked(pre, text, findAll(text, needle, true));
      pre.getBoundingClientRect();
      times.push(performance.now() - start);
      marks = pre.querySelectorAll('mark').length;
      pre.remove();
    }
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], marks };
  }, { text, needle, runs: Number(values.runs) });
  console.log(`${label.padEnd(38)} ${String(got.marks).padStart(6)} marks  median ${got.median.toFixed(0)} ms`);
}
await app.close();
await browser.close();
