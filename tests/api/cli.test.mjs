// `seekwell search`: the engine from the command line, on a fixture tree.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  mkdirSync, writeFileSync, utimesSync, openSync, ftruncateSync, closeSync, chmodSync, copyFileSync, chownSync, statSync,
} from 'node:fs';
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

test('--ignore-accents finds names and contents whatever their accents; without it they count', async () => {
  const dir = scratchDir('sk-cli-accents-');
  const accented = {
    'Réunion.txt': 'Cours de JÓGA',
    'Re\u0301union-decomposed.txt': 'plain',
    'reunion-plain.txt': 'Jo\u0301ga decomposed',
    'other.txt': 'nothing',
  };
  for (const [name, content] of Object.entries(accented)) writeFileSync(join(dir, name), content);
  const found = async (args) => {
    const { status, out, err } = await run(['search', ...args, dir]);
    assert.equal(err, '', args.join(' '));
    assert.equal(status, out ? 0 : 1, args.join(' '));
    return lines(out).map((p) => relative(dir, p)).sort();
  };
  const all = ['Re\u0301union-decomposed.txt', 'Réunion.txt', 'reunion-plain.txt'];
  assert.deepEqual(await found(['--name', 'REUNION', '--ignore-accents']), all);
  assert.deepEqual(await found(['--name', 'réunion', '--ignore-accents']), all);
  assert.deepEqual(await found(['--name', 'reunion']), ['reunion-plain.txt']);
  assert.deepEqual(await found(['--content', 'joga', '--ignore-accents']), ['Réunion.txt', 'reunion-plain.txt']);
  assert.deepEqual(await found(['--content', 'joga']), []);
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

test('--json gives a content hit its first matching line, a name hit none', async () => {
  const json = await run(['search', '--json', '--sort', 'name', '--content', 'needle', '--docs']);
  assert.deepEqual(lines(json.out).map((l) => JSON.parse(l)).map(({ n, l }) => ({ n, l })), [
    { n: 'deep.txt', l: 'a needle below' },
    { n: 'notes.txt', l: 'the needle is here' },
    { n: 'Report-2024.docx', l: 'The quarterly NEEDLE count' },
  ]);
  const byName = await run(['search', '--json', '--name', 'notes']);
  assert.equal('l' in JSON.parse(byName.out), false);
});

test('--duplicates prints each group, the groups set apart, and --json carries the group', async () => {
  const plain = await run(['search', '--duplicates']);
  assert.equal(plain.status, 0);
  assert.deepEqual(plain.out.split('\n\n').map((group) => relativeSorted(group)),
    [['big-copy.bin', 'big.bin'], ['pair/a.dat', 'pair/b.dat']]);
  const json = await run(['search', '--duplicates', '--json']);
  assert.deepEqual(lines(json.out).map((l) => JSON.parse(l).g), [1, 1, 2, 2]);
});

test('--query reads the name box\'s query: the same hits as the options it stands for, its faults said with their place', async () => {
  const cases = [
    [['report', 'ext:pdf'], ['--name', 'report', '--ext', 'pdf'], ['docs/report.pdf']],
    [['*.bin'], ['--name', '*.bin', '--mode', 'wildcard'], ['big-copy.bin', 'big.bin']],
    [['size:>4k'], ['--min-size', '4097'], ['big-copy.bin', 'big.bin']],
    [['dm:2020', 'ext:txt'], ['--modified-from', '2020-01-01', '--modified-to', '2020-12-31', '--ext', 'txt'], ['old.txt']],
    [['content:needle', 'path:sub'], null, ['docs/sub/deep.txt']],
    [['report|notes', '!ext:docx'], null, ['docs/notes.txt', 'docs/report.pdf']],
    [['folder:'], null, ['docs', 'docs/sub', 'pair']],
  ];
  for (const [query, options, expected] of cases) {
    const byQuery = await run(['search', '--query', query.join(' ')]);
    assert.deepEqual({ query, status: byQuery.status, hits: relativeSorted(byQuery.out), err: byQuery.err },
      { query, status: 0, hits: expected, err: '' });
    if (options) assert.deepEqual(relativeSorted((await run(['search', ...options])).out), expected, options.join(' '));
  }
  assert.deepEqual(await run(['search', '--query', 'report size:1..x']),
    { status: 2, out: '', err: 'seekwell: query: size: takes a size such as >10mb, <1g, 1mb..5mb or 300k (at character 13)\n' });
  assert.match((await run(['--help'])).out, /--query TEXT/);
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
  // A record's date that does not read is refused as the date options
  // refuse theirs; the page's search takes it as no bound.
  for (const [key, date] of [['from', '2024-02-30'], ['to', '2023-02-29'], ['from', '2024-3-1'], ['to', 'soon'], ['from', ' ']]) {
    assert.deepEqual(await run(['search', '--criteria', JSON.stringify({ [key]: date })]),
      { status: 2, out: '', err: `seekwell: --criteria's "${key}" takes a date written YYYY-MM-DD, not "${date}"\n` }, date);
  }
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

test('a configuration folder open to others is closed; another user\'s is not used, with a word, and the search walks', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to give the folder to another user');
  const home = scratchDir();
  const config = join(home, 'config', 'TarnwickSeekwell');
  mkdirSync(config, { recursive: true });
  chmodSync(config, 0o777);
  const search = () => runCommand(['search', '--name', 'notes', tree], { cwd: tree, env: privateEnv(home) });
  const open = await search();
  assert.deepEqual([open.status, open.err, statSync(config).mode & 0o777], [0, '', 0o700]);
  chownSync(config, 65534, 65534);
  const foreign = await search();
  assert.equal(foreign.status, 0);
  assert.deepEqual(relativeSorted(foreign.out), ['docs/notes.txt']);
  assert.equal(foreign.err,
    `seekwell: the configuration folder cannot be used: open ${config}: the folder belongs to another user; the quick index is not asked\n`);
});

test('Ctrl+C stops a long search with status 130; a reader that goes away ends it too', async () => {
  const slow = join(scratchDir('sk-cli-slow-'), 'zeros');
  mkdirSync(slow);
  // Large files that cost no disk: holes read back as zeros, which eight
  // walkers read at many GB/s: 30 GB of them last a few seconds.
  for (let i = 0; i < 200; i++) {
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

test('output that cannot be written ends with status 2 and the reason; a reader that stops reading ends it quietly', () => {
  const env = privateEnv(scratchDir());
  const full = openSync('/dev/full', 'w');
  for (const args of [['search'], ['search', '--count'], ['search', '--sort', 'name'], ['--help']]) {
    const got = spawnSync(binary, args, { cwd: tree, env, stdio: ['ignore', full, 'pipe'] });
    assert.deepEqual({ args, status: got.status, err: got.stderr.toString() },
      { args, status: 2, err: 'seekwell: standard output: No space left on device\n' });
  }
  closeSync(full);
  const closed = spawnSync('sh', ['-c', 'exec "$0" search >&-', binary], { cwd: tree, env });
  assert.deepEqual([closed.status, closed.stderr.toString()], [2, 'seekwell: standard output: Bad file descriptor\n']);
  // As the usual tools end in a pipeline: at once, with nothing said.
  const head = spawnSync('bash', ['-c', '"$0" search / | head -1; exit "${PIPESTATUS[0]}"', binary],
    { cwd: tree, env, timeout: 60000 });
  assert.deepEqual([head.status, head.signal, head.stderr.toString(), head.stdout.toString().split('\n').length],
    [0, null, '', 2]);
});

test('names with control characters or bytes that are not UTF-8: exact in pipes and with --print0, ? on a terminal, bytes in --json', () => {
  const odd = scratchDir('sk-cli-names-');
  const names = [Buffer.from('bad\xff.txt', 'latin1'), Buffer.from('esc\u001b[31m.txt'), Buffer.from('two\nlines.txt')];
  for (const name of names) writeFileSync(Buffer.concat([Buffer.from(odd + '/'), name]), 'x');
  const paths = names.map((name) => Buffer.concat([Buffer.from(odd + '/'), name]));
  const env = privateEnv(scratchDir());
  const search = (...args) => spawnSync(binary, ['search', '--sort', 'name', ...args, odd], { env });
  const sorted = paths.slice().sort(Buffer.compare);
  const joined = (end) => Buffer.concat(sorted.flatMap((p) => [p, Buffer.from(end)]));
  assert.deepEqual(search('--print0').stdout, joined('\0'));
  assert.deepEqual(search().stdout, joined('\n'));
  const json = search('--json').stdout.toString().split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.deepEqual(json.map(({ n, n64 }) => ({ n, n64 })), [
    { n: 'bad\ufffd.txt', n64: names[0].toString('base64') },
    { n: 'esc\u001b[31m.txt', n64: undefined },
    { n: 'two\nlines.txt', n64: undefined },
  ]);
  // On a terminal (a pseudo-terminal here), in the same order; --print0 is
  // asked for exact names and gets them there too.
  const onTerminal = (...args) => {
    const script = 'import os, pty, sys\n' +
      'pid, fd = pty.fork()\n' +
      'if pid == 0: os.execv(sys.argv[1], sys.argv[1:])\n' +
      'out = b""\n' +
      'while True:\n' +
      '    try: chunk = os.read(fd, 65536)\n' +
      '    except OSError: break\n' +
      '    if not chunk: break\n' +
      '    out += chunk\n' +
      'sys.stdout.buffer.write(out)\n';
    return spawnSync('python3', ['-c', script, binary, 'search', '--sort', 'name', ...args, odd], { env }).stdout;
  };
  assert.deepEqual(onTerminal().toString('latin1').split('\r\n'),
    [`${odd}/bad?.txt`, `${odd}/esc?[31m.txt`, `${odd}/two?lines.txt`, '']);
  // (The terminal itself turns a line feed into CR LF.)
  assert.equal(onTerminal('--print0').toString('latin1').replaceAll('\r\n', '\n'), joined('\0').toString('latin1'));
  // Standard error is the same terminal: a folder named there is made safe too.
  const said = onTerminal(join(odd, 'gone\x1b[2J')).toString('latin1').split('\r\n');
  assert.deepEqual(said, [`seekwell: no such folder: ${odd}/gone?[2J`, '']);
});
