// Peak resident memory of the Linux program while /api/matches reads two
// small documents of one long paragraph each: a Word document of 16 MB of
// text, and an OpenDocument text whose 700,000 space elements stand for
// 64 spaces each; then three of the second at once.
// usage: node bench/matches-memory.mjs [binary]
import { writeFileSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { docx, odt } from '../tests/api/office.mjs';
import { binary as built, scratchDir, privateEnv, request, peakMemoryGrowth } from '../tests/api/helpers.mjs';

const binary = process.argv[2] || built;
const dir = scratchDir('sk-bench-matches-');
const MB = 1000 * 1000;
const half = 'a'.repeat(8 * MB);
const word = join(dir, 'long.docx');
writeFileSync(word, docx([`<w:p><w:r><w:t>${half}needle${half}</w:t></w:r></w:p>`]));
const spaces = '<text:s text:c="64"/>'.repeat(350000);
const open = join(dir, 'spaces.odt');
writeFileSync(open, odt(`start${spaces}needle${spaces}end`));

const proc = spawn(binary, ['--portable'], { env: privateEnv(dir), stdio: ['ignore', 'pipe', 'inherit'] });
const page = new URL(await new Promise((resolve) => proc.stdout.once('data', (d) => resolve(String(d).split('\n')[0]))));
const matches = (path) =>
  request(`${page.origin}/api/matches?t=${new URLSearchParams(page.hash.slice(1)).get('t')}&path=${encodeURIComponent(path)}&text=needle`);
const MiB = (bytes) => (bytes / 1024 / 1024).toFixed(1);
const peak = () => Number(readFileSync(`/proc/${proc.pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) * 1024;

for (const [name, work] of [
  [`${word} (${statSync(word).size} bytes)`, () => matches(word)],
  [`${open} (${statSync(open).size} bytes)`, () => matches(open)],
  ['three of the second at once', () => Promise.all([1, 2, 3].map(() => matches(open)))],
]) {
  const started = Date.now();
  const growth = await peakMemoryGrowth(proc.pid, work);
  console.log(`${name}: peak grew by ${MiB(growth)} MiB to ${MiB(peak())} MiB, ${Date.now() - started} ms`);
}
proc.kill();
