// Peak resident memory of the Linux program while 32 previews of one small
// Word document, whose text expands far past the 8 MiB read limit, run at
// once. usage: node bench/preview-memory.mjs [binary]
import { writeFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { zip } from '../tests/api/zip.mjs';
import { binary as built, scratchDir, privateEnv, request } from '../tests/api/helpers.mjs';

const binary = process.argv[2] || built;
const requests = 32;
const dir = scratchDir('sk-bench-preview-');
const doc = join(dir, 'expands.docx');
writeFileSync(doc, zip([['word/document.xml', `<w:p><w:t>${'word '.repeat(8 * 1024 * 1024)}</w:t></w:p>`]]));

const proc = spawn(binary, ['--portable'], { env: privateEnv(dir), stdio: ['ignore', 'pipe', 'inherit'] });
const page = new URL(await new Promise((resolve) => proc.stdout.once('data', (d) => resolve(String(d).split('\n')[0]))));
const peek = `${page.protocol}//${page.host}/api/peek?t=${page.searchParams.get('t')}&path=${encodeURIComponent(doc)}`;
const peakMiB = () => Math.round(Number(readFileSync(`/proc/${proc.pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) / 1024);

const before = peakMiB();
const started = Date.now();
await Promise.all(Array.from({ length: requests }, () => request(peek)));
console.log(`${requests} previews at once: peak RSS ${peakMiB()} MiB (${before} MiB at start), ${Date.now() - started} ms`);
proc.kill();
