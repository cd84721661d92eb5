// `seekwell search`: the engine from the command line, on a fixture tree.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, utimesSync, openSync, ftruncateSync, closeSync, chmodSync, copyFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { scratchDir, privateEnv, runCommand, binary } from './helpers.mjs';
import { docx } from './office.mjs';

const tree = scratchDir('sk-cli-');
const big = 'B'.repeat(5000);
const files = {
  'docs/report.pdf': 'p'.repeat(3000),
  'docs/Report-2024.docx': docx(['The quarterly NEEDLE count']),
  'docs/notes.txt': 'the needle is here',
  'docs/.hidden.txt': 'h',
  'docs/sub/deep.txt': 'a needle below',
  'big.bin': big,
  'big-copy.bin': big,
  'old.txt': 'old',
  'pair/a.dat': 'same',
  'pair/b.dat': 'same',
  'ünïcode 東京.txt': 'u',
};

before(() => {
  for (const [rel, content] of Object.entries(files)) {
    mkdirSync(join(tree, rel, '..'), { recursive: true });
    writeFileSync(join(tree, rel), content);
  }
  const old = new Date(2020, 0, 15, 12) / 1000;
  utimesSync(join(tree, 'old.txt'), old, old);
});

// Runs the program in the tree with a home of its own.
const run = (args, { cwd = tree, onStart } = {}) => runCommand(args, { cwd, env: privateEnv(scratchDir()), onStart });
const lines = (text) => text.split('\n').filter((l) => l !== '');
const relativeSorted = (text) => lines(text).map((p) => relative(tree, p)).sort();

test('each option narrows the search as the page would, and the exit status says whether anything was found', async () => {
  const cases = [
    [['--name', 'report'], ['docs/Report-2024.docx', 'docs/report.pdf']],
    [['--name', 'report', '--case'], ['docs/report.pdf']],
    [['--name', 'report.pdf', '--mode', 'exact'], ['docs/report.pdf']],
    [['--name', 'rep*.pdf', '--mode', 'wildcard'], ['docs/report.pdf']],
    [['--name', '^big', '--mode', 'regex'], ['big-copy.bin', 'big.bin']],
    [['--name', 'Rep', '--mode', 'starts'], ['docs/Report-2024.docx', 'docs/report.pdf']],
    [['--name', '東京'], ['ünïcode 東京.txt']],
    [['--ext', 'txt', '--no-subfolders', 'docs'], ['docs/notes.txt']],
    [['--ext', 'txt', '--hidden', 'docs'], ['docs/.hidden.txt', 'docs/notes.txt', 'docs/sub/deep.txt']],
    [['--ext', 'pdf,*.BIN'], ['big-copy.bin', 'big.bin', 'docs/report.pdf']],
    [['--min-size', '4K'], ['big-copy.bin', 'big.bin']],
    [['--max-size', '3', '--ext', 'txt'], ['old.txt', 'ünïcode 東京.txt']],
    [['--modified-to', '2020-12-31'], ['old.txt']],
    [['--modified-from', '2020-01-16', '--ext', 'txt', '--no-subfolders'], ['ünïcode 東京.txt']],
    [['--content', 'NEEDLE'], ['docs/notes.txt', 'docs/sub/deep.txt']],
    [['--content', 'needle', '--docs'], ['docs/Report-2024.docx', 'docs/notes.txt', 'docs/sub/deep.txt']],
    [['--folders', '--name', 'sub'], ['docs/sub']],
    [['--exclude', 'docs', '--ext', 'txt'], ['old.txt', 'ünïcode 東京.txt']],
    [['--criteria', JSON.stringify({ roots: [tree], name: 'report.pdf', nameMode: 'exact', subfolders: true }),
      '--mode', 'contains', '--name', 'notes'], ['docs/notes.txt']],
    [['--name', 'nothing like this'], []],
  ];
  for (const [args, expected] of cases) {
    const { status, out, err } = await run(['search', ...args]);
    assert.deepEqual({ args, status, hits: relativeSorted(out), err },
      { args, status: expected.length ? 0 : 1, hits: expected, err: '' });
  }
});

test('--json writes the stream\'s records, --count the number, --sort orders the paths', async () => {
  const json = await run(['search', '--json', '--name', 'notes']);
  assert.deepEqual(lines(json.out).map((l) => JSON.parse(l)).map(({ n, d, s, f }) => ({ n, d, s, f })),
    [{ n: 'notes.txt', d: join(tree, 'docs'), s: 18, f: undefined }]);
  assert.deepEqual(await run(['search', '--count', '--ext', 'txt']), { status: 0, out: '4\n', err: '' });
  assert.deepEqual(await run(['search', '--count', '--name', 'nothing like this']), { status: 1, out: '0\n', err: '' });
  const bySize = await run(['search', '--sort', 'size', '--ext', 'bin,pdf,txt', '--no-subfolders']);
  assert.deepEqual(lines(bySize.out).map((p) => relative(tree, p)),
    ['big-copy.bin', 'big.bin', 'old.txt', 'ünïcode 東京.txt']);
  const byName = await run(['search', '--sort', 'name', '--name', 'report']);
  assert.deepEqual(lines(byName.out).map((p) => relative(tree, p)), ['docs/Report-2024.docx', 'docs/report.pdf']);
});

test('--duplicates prints each group, the groups set apart, and --json carries the group', async () => {
  const plain = await run(['search', '--duplicates']);
  assert.equal(plain.status, 0);
  assert.deepEqual(plain.out.split('\n\n').map((group) => relativeSorted(group)),
    [['big-copy.bin', 'big.bin'], ['pair/a.dat', 'pair/b.dat']]);
  const json = await run(['search', '--duplicates', '--json']);
  assert.deepEqual(lines(json.out).map((l) => JSON.parse(l).g), [1, 1, 2, 2]);
});

test('bad options, a bad pattern and a missing folder end with status 2 and the reason', async () => {
  const cases = [
    [['--frobnicate'], 'seekwell: unknown option --frobnicate (see seekwell --help)\n'],
    [['--min-size', 'lots'], 'seekwell: --min-size takes a number of bytes, with K, M or G after it if you like, not "lots"\n'],
    [['no-such-folder'], `seekwell: no such folder: ${join(tree, 'no-such-folder')}\n`],
  ];
  for (const [args, err] of cases) assert.deepEqual(await run(['search', ...args]), { status: 2, out: '', err });
  const regex = await run(['search', '--mode', 'regex', '--name', '(']);
  assert.equal(regex.status, 2);
  assert.match(regex.err, /^seekwell: error parsing regexp: missing closing \)/);
  const help = await run(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.out, /^Usage: seekwell /);
  assert.match(help.out, /--duplicates/);
});

test('--show-errors says each folder that cannot be read and why; by default nothing is said', async () => {
  const top = scratchDir('sk-cli-locked-');
  for (const rel of ['open/a.txt', 'locked/b.txt']) {
    mkdirSync(join(top, rel, '..'), { recursive: true });
    writeFileSync(join(top, rel), rel);
  }
  chmodSync(join(top, 'locked'), 0o000);
  chmodSync(top, 0o755);
  // Root reads every folder: the search runs as an ordinary user, from a
  // copy of the program that user can reach.
  const asUser = process.getuid() === 0 ? { user: { uid: 65534, gid: 65534 }, program: join(top, 'seekwell') } : {};
  if (asUser.program) copyFileSync(binary, asUser.program);
  const search = (args) => runCommand(['search', ...args, top],
    { cwd: top, env: privateEnv(scratchDir()), ...asUser });
  const quiet = await search([]);
  const told = await search(['--show-errors', '--name', 'a']);
  assert.deepEqual([quiet.status, quiet.err, told.status], [0, '', 0]);
  assert.deepEqual(lines(told.out), [join(top, 'open', 'a.txt')]);
  assert.equal(told.err, `seekwell: ${join(top, 'locked')}: Permission denied\n`);
});

test('Ctrl+C stops a long search with status 130; a reader that goes away ends it too', async () => {
  const slow = join(scratchDir('sk-cli-slow-'), 'zeros');
  mkdirSync(slow);
  // Large files that cost no disk: holes read back as zeros.
  for (let i = 0; i < 20; i++) {
    const fd = openSync(join(slow, `z${i}.bin`), 'w');
    ftruncateSync(fd, 150 * 1024 * 1024);
    closeSync(fd);
  }
  const stopped = await run(['search', '--content', 'never there', slow], {
    onStart: (proc) => setTimeout(() => proc.kill('SIGINT'), 300),
  });
  assert.deepEqual(stopped, { status: 130, out: '', err: '' });

  for (let i = 0; i < 3000; i++) writeFileSync(join(slow, `f${i}.txt`), '');
  const cut = await run(['search', '--ext', 'txt', slow], {
    onStart: (proc) => proc.stdout.once('data', () => proc.stdout.destroy()),
  });
  assert.equal(cut.status, 0);
});
