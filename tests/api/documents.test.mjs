import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream, privateEnv, runSearch, peakMemoryGrowth, memoryScale } from './helpers.mjs';
import { docx, xlsx, pptx, odt, ods, odp } from './office.mjs';

let app;
let alive;
const tree = scratchDir('sk-docs-');
const docs = join(tree, 'docs');
const lines = join(tree, 'lines');
const big = join(tree, 'big');
const MB = 1000 * 1000;
// Where the shown lines of a long paragraph, as of a long line of text, are
// cut into pieces.
const MiB = 1024 * 1024;

before(async () => {
  mkdirSync(docs);
  const files = {
    'body.docx': docx(['Intro', 'The Quarterly Report is due']),
    'header.DOCX': docx(['Nothing here'], 'quarterly report (draft)'),
    'runs.docx': docx(['<w:p><w:r><w:t>quar</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>terly re</w:t></w:r><w:r><w:t>port</w:t></w:r></w:p>']),
    'shared.xlsx': xlsx(['Quarterly report total']),
    'inline.xlsx': xlsx([], ['see the quarterly report']),
    'notes.pptx': pptx('Agenda', 'mention the quarterly report'),
    'letter.odt': odt('Quarterly report attached'),
    'cells.ods': ods('quarterly report'),
    'talk.odp': odp('QUARTERLY REPORT'),
    // The word stands only in names of tags and attributes.
    'markup.docx': docx(['<w:p><w:quarterly w:report="quarterly report"/><w:r><w:t>plain</w:t></w:r></w:p>']),
    'broken.docx': Buffer.from('PK\x03\x04 this archive is broken: quarterly report'),
    'plain.txt': 'a quarterly report in plain text',
  };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(docs, name), bytes);

  mkdirSync(lines);
  const long = 'b'.repeat(400);
  writeFileSync(join(lines, 'several.txt'), 'nothing\nFoo foo FOO\nfoo again\n');
  writeFileSync(join(lines, 'cut.log'), `${long}needle${long}\n`);
  writeFileSync(join(lines, 'edge.log'), `xy${'a'.repeat(297)}xy${long}\n`);
  writeFileSync(join(lines, 'wide.md'), '\uFEFFÄrger über Öl\n');
  writeFileSync(join(lines, 'one-long.log'), `${'b'.repeat(2 * MiB + 500)}needle${'b'.repeat(MiB)}\nneedle\n`);
  writeFileSync(join(lines, 'many.txt'), Array.from({ length: 250 }, (_, i) => `line ${i + 1} has x`).join('\n'));
  writeFileSync(join(lines, 'report.docx'), docx(['Alpha', 'beta BETA', 'gamma', 'Beta last']));
  writeFileSync(join(lines, 'cells.xlsx'), xlsx(['one', 'the total is here'], ['Total again']));
  writeFileSync(join(lines, 'broken.xlsx'), 'not an archive');
  writeFileSync(join(lines, 'photo.png'), 'total');

  // Small files of one long paragraph: 16 MB of text, and 45 MB of spaces
  // that 700,000 elements of 64 each stand for.
  mkdirSync(big);
  const spaces = '<text:s text:c="64"/>'.repeat(350000);
  writeFileSync(join(big, 'long.docx'),
    docx([`<w:p><w:r><w:t>${'a'.repeat(MiB - 2)}seam${'a'.repeat(8 * MB)}needle${'a'.repeat(8 * MB - MiB)}</w:t></w:r></w:p>`], 'Intro'));
  writeFileSync(join(big, 'spaces.odt'), odt(`start${spaces}needle${spaces}end`));
  // The same inside a text box, a paragraph that comes after the one around it.
  writeFileSync(join(big, 'framed.odt'),
    odt(`outer<draw:frame><draw:text-box><text:p>start${spaces}needle${spaces}end</text:p></draw:text-box></draw:frame>`));
  app = await startApp({ env: privateEnv(scratchDir()) });
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

const hits = async (criteria) => {
  const { status, events } = await runSearch(app, criteria);
  assert.equal(status, 200);
  assert.equal(events.at(-1).event, 'done');
  return events.filter((e) => e.event === 'r').flatMap((e) => e.data.map((r) => r.n)).sort();
};

test('"docs" finds the text inside each kind of office document, and only its text', async () => {
  assert.deepEqual(await hits({ roots: [docs], content: 'Quarterly Report', docs: true }), [
    'body.docx', 'cells.ods', 'header.DOCX', 'inline.xlsx', 'letter.odt', 'notes.pptx', 'plain.txt',
    'runs.docx', 'shared.xlsx', 'talk.odp',
  ]);
});

test('without "docs", or with it false, documents are searched as their bytes as before', async () => {
  for (const criteria of [{}, { docs: false }]) {
    // The deflated parts hide the words; the broken archive shows them raw.
    assert.deepEqual(await hits({ roots: [docs], content: 'quarterly report', ...criteria }), ['broken.docx', 'plain.txt']);
  }
});

test('"docs" must be a boolean', async () => {
  for (const docsValue of ['yes', 1, null, {}]) {
    const q = encodeURIComponent(JSON.stringify({ roots: [docs], content: 'x', docs: docsValue }));
    const res = await request(`${app.base}/api/search?t=${app.token}&q=${q}`);
    assert.equal(res.status, 400, JSON.stringify(docsValue));
  }
});

const matches = async (path, text, extra = {}) => {
  const q = new URLSearchParams({ t: app.token, path, text, ...extra });
  const res = await request(`${app.base}/api/matches?${q}`);
  assert.equal(res.status, 200);
  assert.equal(res.headers['content-type'], 'application/json');
  return JSON.parse(res.body);
};

test('/api/matches lists the lines that contain the text, with every match marked', async () => {
  const dots = '\u2026';
  const rows = [
    ['several matches in one line', 'several.txt', 'FOO',
      { lines: [{ n: 2, t: 'Foo foo FOO', at: [[0, 3], [4, 3], [8, 3]] }, { n: 3, t: 'foo again', at: [[0, 3]] }], more: false }],
    ['cut to 300 code points around the first match', 'cut.log', 'needle',
      { lines: [{ n: 1, t: `${dots}${'b'.repeat(100)}needle${'b'.repeat(194)}${dots}`, at: [[101, 6]] }], more: false }],
    ['a match across the 300-code-point cut shows its visible part', 'edge.log', 'XY',
      { lines: [{ n: 1, t: `xy${'a'.repeat(297)}x${dots}`, at: [[0, 2], [299, 1]] }], more: false }],
    ['a line longer than a piece is looked at in pieces, under its number', 'one-long.log', 'needle',
      { lines: [{ n: 1, t: `${dots}${'b'.repeat(100)}needle${'b'.repeat(194)}${dots}`, at: [[101, 6]] }, { n: 2, t: 'needle', at: [[0, 6]] }], more: false }],
    ['code points, not bytes, after a byte-order mark', 'wide.md', 'öl',
      { lines: [{ n: 1, t: 'Ärger über Öl', at: [[11, 2]] }], more: false }],
    ['paragraphs of a Word document', 'report.docx', 'beta',
      { lines: [{ n: 2, t: 'beta BETA', at: [[0, 4], [5, 4]] }, { n: 4, t: 'Beta last', at: [[0, 4]] }], more: false }],
    ['cells of a workbook, labelled', 'cells.xlsx', 'total',
      { lines: [{ n: 2, t: 'Data!B1: Total again', at: [[9, 5]] }, { n: 4, t: 'Data!A2: the total is here', at: [[13, 5]] }], more: false }],
    ['no match', 'several.txt', 'absent', { lines: [], more: false }],
    ['a missing file', 'missing.txt', 'x', { error: 'Cannot open this file' }],
    ['a broken document', 'broken.xlsx', 'x', { error: 'Cannot read this document' }],
    ['another kind of file', 'photo.png', 'total', { error: 'Cannot search this kind of file' }],
    ['an empty text', 'several.txt', '', { error: 'No text to find' }],
  ];
  for (const [name, file, text, want] of rows) assert.deepEqual(await matches(join(lines, file), text), want, name);
});

test('/api/matches with accents=false marks the matches a search ignoring accents finds, in code points of the text', async () => {
  const file = join(lines, 'accents.txt');
  writeFileSync(file, 'La Réunion et REUNION\nRe\u0301union, jo\u0301ga\u0308!\nnothing here\n');
  assert.deepEqual(await matches(file, 'réunion', { accents: 'false' }), {
    lines: [{ n: 1, t: 'La Réunion et REUNION', at: [[3, 7], [14, 7]] }, { n: 2, t: 'Re\u0301union, jo\u0301ga\u0308!', at: [[0, 8]] }],
    more: false,
  });
  assert.deepEqual(await matches(file, 'JOGA', { accents: 'false' }),
    { lines: [{ n: 2, t: 'Re\u0301union, jo\u0301ga\u0308!', at: [[10, 6]] }], more: false });
  assert.deepEqual(await matches(file, 'réunion'), { lines: [{ n: 1, t: 'La Réunion et REUNION', at: [[3, 7]] }], more: false },
    'without the parameter accents count');
});

test('/api/matches lists at most 200 lines and says that more were left out', async () => {
  const got = await matches(join(lines, 'many.txt'), 'X');
  assert.equal(got.lines.length, 200);
  assert.equal(got.more, true);
  assert.deepEqual(got.lines.at(-1), { n: 200, t: 'line 200 has x', at: [[13, 1]] });
  assert.equal((await matches(join(lines, 'many.txt'), 'line 250')).more, false);
});

test('a long paragraph is found by "docs" as before, a phrase across the cut of its shown lines too', async () => {
  assert.deepEqual(await hits({ roots: [big], content: 'needle', docs: true }), ['framed.odt', 'long.docx', 'spaces.odt']);
  assert.deepEqual(await hits({ roots: [big], content: 'aaseamaa', docs: true }), ['long.docx']);
});

test('/api/matches shows a long paragraph in short lines and holds little memory for it', async () => {
  const dots = '\u2026';
  // Before the pieces, 650 MB to 3 GB.
  const bound = 200 * MB * memoryScale;
  const rows = [
    ['16 MB of text', 'long.docx', { lines: [{ n: 1, t: `${dots}${'a'.repeat(100)}needle${'a'.repeat(194)}${dots}`, at: [[101, 6]] }], more: false }],
    ['700,000 runs of spaces', 'spaces.odt', { lines: [{ n: 1, t: `${dots}${' '.repeat(100)}needle${' '.repeat(194)}${dots}`, at: [[101, 6]] }], more: false }],
    ['the same in a text box', 'framed.odt', { lines: [{ n: 2, t: `${dots}${' '.repeat(100)}needle${' '.repeat(194)}${dots}`, at: [[101, 6]] }], more: false }],
  ];
  for (const [name, file, want] of rows) {
    let got;
    const growth = await peakMemoryGrowth(app.proc.pid, async () => { got = await matches(join(big, file), 'needle'); });
    assert.deepEqual(got, want, name);
    assert.ok(growth < bound, `${name}: the peak memory grew by ${growth} bytes`);
  }

  // A match in every piece: each piece is one short line of the paragraph.
  let every;
  const growth = await peakMemoryGrowth(app.proc.pid, async () => { every = await matches(join(big, 'long.docx'), 'A'); });
  assert.equal(every.lines.length, Math.ceil((16 * MB + 8) / MiB));
  for (const line of every.lines) {
    assert.equal(line.n, 1);
    assert.ok([...line.t].length <= 302, line.t);
    assert.deepEqual(line.at[0], [line.t.startsWith(dots) ? 1 : 0, 1]);
  }
  assert.ok(growth < bound, `a match in every piece: the peak memory grew by ${growth} bytes`);

  let three;
  const together = await peakMemoryGrowth(app.proc.pid, async () => {
    three = await Promise.all([1, 2, 3].map(() => matches(join(big, 'spaces.odt'), 'needle')));
  });
  for (const got of three) assert.deepEqual(got, rows[1][2]);
  assert.ok(together < bound, `three at once: the peak memory grew by ${together} bytes`);
});

test('/api/matches needs the token', async () => {
  const res = await request(`${app.base}/api/matches?path=${encodeURIComponent(join(lines, 'several.txt'))}&text=foo`);
  assert.equal(res.status, 403);
});
