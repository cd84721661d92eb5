// The query language of the name box over the search API: a query finds
// what the same search written as criteria finds, from a walk and from
// the quick index alike; an unreadable query is refused with its place;
// /api/query answers what a query folds into the criteria.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream, privateEnv, runSearch } from './helpers.mjs';

const home = scratchDir();
const tree = join(home, 'tree');
const started = [];
let walked;
let indexed;

async function start(index) {
  const app = await startApp({ env: privateEnv(home, { SK_TEST_INDEX: index }) });
  app.alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
  started.push(app);
  return app;
}

before(async () => {
  const old = new Date(Date.UTC(2021, 5, 15, 12));
  const files = {
    'invoice-2024.pdf': 'x',
    'invoice-2023.pdf': 'x',
    'Receipt.PDF': 'x'.repeat(3000),
    'receipt.docx': 'x',
    'Letter to Bob.txt': 'to do: write back',
    'Letter for Bob.txt': 'x',
    'big.bin': 'x'.repeat(20000),
    'projects/notes.txt': 'plain',
    'projects/sub/invoice.txt': 'TODO',
    'archive/old.log': 'x',
    'accents/Caf\u00E9.md': 'x',
    'accents/cafe plain.md': 'x',
    'accents/R\u00E9sum\u00E9 final.md': 'x',
    'accents/Re\u0301sume\u0301 draft.md': 'x',
    'accents/\u00C9t\u00E9/notes.md': 'x',
  };
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(tree, path, '..'), { recursive: true });
    writeFileSync(join(tree, path), text);
  }
  utimesSync(join(tree, 'archive/old.log'), old, old);
  walked = await start('off');
  indexed = await start(tree);
  for (let i = 0; i < 300; i++) {
    const s = JSON.parse((await request(`${indexed.base}/api/index?t=${indexed.token}`)).body);
    if (s.state === 'ready' && s.pending === 0) break;
    await new Promise((r) => setTimeout(r, 100));
  }
});

after(() => {
  for (const app of started) {
    app.alive.close();
    app.proc.kill();
  }
});

const base = () => ({ roots: [tree], subfolders: true, nameMode: 'contains', dateField: 'modified' });

async function hits(app, criteria) {
  const result = await runSearch(app, criteria);
  assert.equal(result.status, 200);
  const e = result.events.find((ev) => ev.event === 'e');
  assert.equal(e, undefined, e && e.text);
  const done = result.events.find((ev) => ev.event === 'done').data;
  const paths = result.events.filter((ev) => ev.event === 'r').flatMap((ev) => ev.data)
    .map((h) => `${h.d.slice(tree.length)}/${h.n}${h.f ? '/' : ''}`).sort();
  return { paths, indexed: done.indexed === true };
}

// Each query beside the same search written as criteria, where they can
// say it, and the names it must find.
const rows = [
  ['plain words', 'invoice 2024', { name: 'invoice 2024' }, ['/invoice-2024.pdf']],
  ['wildcard', '*.pdf', { name: '*.pdf', nameMode: 'wildcard' }, ['/Receipt.PDF', '/invoice-2023.pdf', '/invoice-2024.pdf']],
  ['ext', 'ext:pdf;docx', { exts: ['pdf', 'docx'] },
    ['/Receipt.PDF', '/invoice-2023.pdf', '/invoice-2024.pdf', '/receipt.docx']],
  ['size', 'size:>2kb', { minSize: 2049 }, ['/Receipt.PDF', '/big.bin']],
  ['size range', 'size:2k..10k', { minSize: 2048, maxSize: 10240 }, ['/Receipt.PDF']],
  ['dates', 'dm:2021', { from: '2021-01-01', to: '2021-12-31' }, ['/archive/old.log']],
  ['content', 'content:"to do"', { content: 'to do' }, ['/Letter to Bob.txt']],
  ['folders only', 'folder:', null,
    ['/accents/', '/accents/\u00C9t\u00E9/', '/archive/', '/projects/', '/projects/sub/']],
  ['or', 'invoice|receipt', null,
    ['/Receipt.PDF', '/invoice-2023.pdf', '/invoice-2024.pdf', '/projects/sub/invoice.txt', '/receipt.docx']],
  ['not', 'invoice !2024', null, ['/invoice-2023.pdf', '/projects/sub/invoice.txt']],
  ['phrase', '"Letter to"', null, ['/Letter to Bob.txt']],
  ['path words', 'path:projects path:sub', null, ['/projects/sub/invoice.txt']],
  ['all at once', 'invoice|receipt !ext:docx size:<1k', null,
    ['/invoice-2023.pdf', '/invoice-2024.pdf', '/projects/sub/invoice.txt']],
  // Ignoring accents, each kind of word in the tree loses them as the name does.
  ['or, accents ignored', 'cafe|resume', null,
    ['/accents/Caf\u00E9.md', '/accents/Re\u0301sume\u0301 draft.md', '/accents/R\u00E9sum\u00E9 final.md',
      '/accents/cafe plain.md'], { accents: false }],
  ['or, accents kept', 'cafe|resume', null, ['/accents/cafe plain.md']],
  ['phrase, accents ignored', '"resume final"', null, ['/accents/R\u00E9sum\u00E9 final.md'], { accents: false }],
  ['wildcard, accents ignored', 'r\u00E9sum\u00E9*', null,
    ['/accents/Re\u0301sume\u0301 draft.md', '/accents/R\u00E9sum\u00E9 final.md'], { accents: false }],
  ['path word, accents ignored', 'path:ete', null, ['/accents/\u00C9t\u00E9/notes.md'], { accents: false }],
  ['not, accents ignored', 'path:accents !resume', null,
    ['/accents/Caf\u00E9.md', '/accents/cafe plain.md', '/accents/\u00C9t\u00E9/notes.md'], { accents: false }],
];

test('a query finds what the same search written as criteria finds, walked and from the index', async () => {
  for (const [label, query, criteria, want, fields] of rows) {
    const byQuery = await hits(walked, { ...base(), ...fields, query });
    assert.deepEqual(byQuery.paths, want, label);
    if (criteria) assert.deepEqual((await hits(walked, { ...base(), ...criteria })).paths, want, `${label} as criteria`);
    const fromIndex = await hits(indexed, { ...base(), ...fields, query });
    assert.equal(fromIndex.indexed, true, `${label} from the index`);
    assert.deepEqual(fromIndex.paths, want, `${label} from the index`);
  }
});

test('a request without a query searches as before, and the query joins the fields it is sent with', async () => {
  assert.deepEqual((await hits(walked, { ...base(), name: 'letter' })).paths, ['/Letter for Bob.txt', '/Letter to Bob.txt']);
  assert.deepEqual((await hits(walked, { ...base(), exts: ['txt'], query: 'letter|notes' })).paths,
    ['/Letter for Bob.txt', '/Letter to Bob.txt', '/projects/notes.txt']);
});

test('an unreadable query ends the search with its fault and place in the "e" event', async () => {
  const faults = [
    ['invoice "Letter', 'query: missing closing "', 8],
    ['été ext:', 'query: ext: needs an extension, as ext:pdf or ext:pdf;docx', 8],
    ['a |', 'query: nothing after |', 2],
    ['size:huge', 'query: size: takes a size such as >10mb, <1g, 1mb..5mb or 300k', 5],
  ];
  for (const [query, error, at] of faults) {
    const result = await runSearch(walked, { ...base(), query });
    assert.equal(result.status, 200, query);
    const e = result.events.find((ev) => ev.event === 'e');
    assert.deepEqual(e && e.data, { error, at }, query);
    assert.equal(result.events.find((ev) => ev.event === 'r'), undefined, query);
  }
  const wrongType = await runSearch(walked, { ...base(), query: 5 });
  assert.equal(wrongType.status, 400);
});

test('a regex error names the fault in the user\'s own pattern', async () => {
  const result = await runSearch(walked, { ...base(), name: 'ab(', nameMode: 'regex' });
  assert.deepEqual(result.events.find((ev) => ev.event === 'e').data, { error: 'error parsing regexp: missing closing ): `ab(`' });
});

test('/api/query answers what a query folds into the criteria, or its fault and place', async () => {
  const ask = async (text) => {
    const res = await request(`${walked.base}/api/query?text=${encodeURIComponent(text)}`, { headers: { 'X-Token': walked.token } });
    assert.equal(res.status, 200);
    return JSON.parse(res.body);
  };
  assert.deepEqual(await ask('report ext:PDF;docx size:1mb..5mb dm:2026-03'), {
    criteria: { name: 'report', exts: ['docx', 'pdf'], minSize: 1048576, maxSize: 5242880, dateField: 'modified',
      from: '2026-03-01', to: '2026-03-31', folders: false, content: '' },
    tree: false,
    datesInTree: false,
    words: ['report'],
  });
  // What stays in the tree, and the words a name found holds, for the page's marks.
  const mixed = await ask('a|b ext:pdf !c "d e" dm:2026 dc:2025');
  assert.deepEqual([mixed.tree, mixed.datesInTree, mixed.words], [true, true, ['a', 'b', 'd e']]);
  assert.equal((await ask('a dm:2026|x')).datesInTree, true);
  assert.deepEqual(await ask('ext:pdf dm:soon'), {
    error: 'dm: takes today, yesterday, thisweek, a year (2026), a month (2026-03), a day (2026-03-01) or a..b of those',
    at: 11,
  });
  const unguarded = await request(`${walked.base}/api/query?text=x`);
  assert.equal(unguarded.status, 403);
});
