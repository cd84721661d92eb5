// Content search with "docs" (office documents searched by their text)
// against the same search over their bytes, on a tree of a few hundred
// documents; and /api/matches on a 50 MB log, with a text found only on its
// last line (the whole file is read) and one found on every tenth line (the
// answer stops at 200 lines).
// usage: node bench/documents.mjs [--runs N]   (SK_BINARY picks another binary)
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { scratchDir, privateEnv, request, runSearch, startApp, openStream } from '../tests/api/helpers.mjs';
import { docx, xlsx, pptx } from '../tests/api/office.mjs';

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Number(args.splice(runsAt, 2)[1]) : 5;
const dir = scratchDir('sk-bench-docs-');
const tree = join(dir, 'tree');
mkdirSync(tree);

const words = ['ledger', 'invoice', 'shipment', 'meeting', 'budget', 'forecast', 'customer', 'supplier'];
const sentence = (i) => Array.from({ length: 12 }, (_, k) => words[(i * 7 + k * 3) % words.length]).join(' ');
const perKind = 100;
for (let i = 0; i < perKind; i++) {
  const found = i % 10 === 0 ? ['the zanzibar contract'] : [];
  writeFileSync(join(tree, `doc${i}.docx`), docx([...Array.from({ length: 300 }, (_, k) => sentence(i + k)), ...found]));
  writeFileSync(join(tree, `book${i}.xlsx`), xlsx([...Array.from({ length: 300 }, (_, k) => sentence(i * k)), ...found]));
  writeFileSync(join(tree, `deck${i}.pptx`), pptx(sentence(i), found[0] ?? sentence(i + 1)));
  writeFileSync(join(tree, `notes${i}.txt`), `${sentence(i)}\n`.repeat(200));
}
const log = join(dir, 'big.log');
const line = (i) => `2026-12-15T10:00:00Z worker-${i % 8} processed request ${i} in ${i % 97} ms${i % 10 === 0 ? ' warn' : ''}\n`;
const lines = [];
let size = 0;
for (let i = 0; size < 50 * 1000 * 1000; i++) {
  lines.push(line(i));
  size += lines.at(-1).length;
}
lines.push('the very last line holds the rare text\n');
writeFileSync(log, lines.join(''));

const app = await startApp({ env: privateEnv(dir) });
const alive = openStream(`${app.base}/api/alive?t=${app.token}`);

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
async function timed(work) {
  const times = [];
  let answer;
  for (let r = 0; r < runs; r++) {
    const started = process.hrtime.bigint();
    answer = await work();
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return { ms: median(times), answer };
}

for (const docs of [false, true]) {
  const { ms, answer } = await timed(() => runSearch(app, { roots: [tree], content: 'Zanzibar Contract', docs }));
  const hits = answer.events.filter((e) => e.event === 'r').reduce((n, e) => n + e.data.length, 0);
  console.log(`search of ${perKind * 4} files, docs ${docs}: ${ms.toFixed(0)} ms (median of ${runs}), ${hits} hits`);
}
for (const text of ['rare text', 'warn']) {
  const url = `${app.base}/api/matches?t=${app.token}&path=${encodeURIComponent(log)}&text=${encodeURIComponent(text)}`;
  const { ms, answer } = await timed(() => request(url));
  const reply = JSON.parse(answer.body);
  console.log(`/api/matches "${text}" on a ${(size / 1e6).toFixed(0)} MB log: ${ms.toFixed(0)} ms (median of ${runs}), ${reply.lines.length} lines, more ${reply.more}`);
}
(await alive).close();
app.proc.kill();
