// The search panel and the results table against the real server.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { launchBrowser, startWithPage, searchFor, rowNames } from './helpers.mjs';

// 40 files: three "alpha" ones of known sizes among 37 others.
const files = {};
for (let i = 1; i <= 37; i++) files[`plain/beta-${String(i).padStart(2, '0')}.dat`] = 'b'.repeat(i);
Object.assign(files, {
  'plain/alpha-one.txt': 'x'.repeat(500),
  'plain/Alpha-two.md': 'x'.repeat(3000),
  'plain/alpha-three.csv': 'x'.repeat(100),
  // duplicates: 3 + 2 + 2 files with the same contents, plus one unique
  'dups/a1.bin': 'A'.repeat(300), 'dups/a2.bin': 'A'.repeat(300), 'dups/a3.bin': 'A'.repeat(300),
  'dups/b1.bin': 'B'.repeat(200), 'dups/b2.bin': 'B'.repeat(200),
  'dups/c1.bin': 'C'.repeat(100), 'dups/c2.bin': 'C'.repeat(100),
  'dups/unique.bin': 'D'.repeat(100),
  'lines/a.txt': 'first\nThe <b>Needle</b> and needle\nneedle again\n', 'lines/b.txt': 'nothing here',
  'lines/far.txt': `${'word '.repeat(30)}then NEEDLE`,
  // The stream sends a line once: the second file's comes as a number.
  'lines/copy.txt': 'The <b>Needle</b> and needle\n',
  'names/report.txt': 'r', 'names/README': 'readme', 'names/archive.tar.gz': 'gz', 'names/sub/report-2.pdf': 'p',
});
// Extensions that name properties every script object has.
const oddExtensions = ['promo', 'constructor', '__proto__', 'toString', 'hasOwnProperty'];
for (const ext of oddExtensions) files[`odd/x.${ext}`] = ext;
// Large sparse files make a content search that runs long enough to stop,
// however fast idle walkers read them in pieces (2.4 GB take some 40 ms).
for (let i = 0; i < 300; i++) files[`slow/big-${i}.txt`] = { size: 200 * 1024 * 1024 };

let browser;
let app;
let page;
before(async () => {
  browser = await launchBrowser();
  app = await startWithPage(browser, { files });
  page = app.page;
});
// Each test starts from a new search with no filter and no sort, so one
// failure does not spread to the tests after it.
beforeEach(async () => {
  await page.evaluate(() => {
    command('new');
    document.getElementById('filterIn').value = '';
    state.sortK = null;
    state.sortDir = 1;
  });
});
after(async () => {
  await app?.close();
  await browser?.close();
});

test('a search streams into the table with its status, count, title and empty state', async () => {
  const status = await searchFor(page, join(app.tree, 'names'), 'report');
  assert.match(status, /^Done · 2 found · scanned \d+ items in \d+\.\ds$/);
  assert.equal(await page.textContent('#count'), '2 results');
  assert.deepEqual((await rowNames(page)).sort(), ['report-2.pdf', 'report.txt']);
  assert.equal(await page.title(), 'report — Seekwell');
  assert.equal(await page.isVisible('#btnSearch'), true);
  assert.equal(await page.isVisible('#btnStop'), false);

  await searchFor(page, join(app.tree, 'names'), 'nothing-like-this');
  assert.equal(await page.textContent('#count'), 'No results');
  assert.equal(await page.isVisible('#empty'), true);
  assert.equal(await page.textContent('#emptyHead'), 'No files found');

  await searchFor(page, join(app.tree, 'names'), '');
  assert.equal(await page.title(), 'Seekwell — Tarnwick');
  const cells = await page.$$eval('#spacer .tr', (rows) =>
    Object.fromEntries(rows.map((r) => [r.querySelector('.nm').textContent,
      [r.querySelector('.badge').textContent, r.querySelector('.cx').textContent, r.querySelector('.cs').textContent]])));
  assert.deepEqual(cells['archive.tar.gz'].slice(0, 2), ['gz', 'GZ']);
  assert.deepEqual(cells.README.slice(0, 2), ['—', 'File']);
  assert.equal(cells['report.txt'][2], '1 B');
});

test('a content hit shows the line that matched under its name, small, muted and marked; a name hit none', async () => {
  await page.fill('#content', 'NEEDLE');
  await searchFor(page, join(app.tree, 'lines'));
  const rows = await page.$$eval('#spacer .tr', (trs) => trs.map((tr) => {
    const line = tr.querySelector('.ln');
    const name = tr.querySelector('.nm');
    const [lineBox, rowBox] = [line.getBoundingClientRect(), tr.getBoundingClientRect()];
    return {
      name: name.textContent,
      line: line.textContent,
      marked: [...line.querySelectorAll('mark')].map((m) => m.textContent),
      label: tr.getAttribute('aria-label'),
      below: lineBox.top >= name.getBoundingClientRect().bottom - 1 && lineBox.bottom <= rowBox.bottom,
      small: parseFloat(getComputedStyle(line).fontSize) < parseFloat(getComputedStyle(name).fontSize),
      muted: getComputedStyle(line).color !== getComputedStyle(name).color,
    };
  }));
  const look = { below: true, small: true, muted: true };
  assert.deepEqual(rows.map(({ label, ...rest }) => rest).sort((x, y) => x.name.localeCompare(y.name)), [
    { name: 'a.txt', line: 'The <b>Needle</b> and needle', marked: ['Needle', 'needle'], ...look },
    { name: 'copy.txt', line: 'The <b>Needle</b> and needle', marked: ['Needle', 'needle'], ...look },
    { name: 'far.txt', line: '…word word word then NEEDLE', marked: ['NEEDLE'], ...look },
  ]);
  const label = rows.find((r) => r.name === 'a.txt').label;
  assert.match(label, /^a\.txt, .*, The <b>Needle<\/b> and needle$/, 'a screen reader hears the line too');

  await page.fill('#content', '');
  await searchFor(page, join(app.tree, 'lines'), 'a.txt');
  assert.deepEqual(await rowNames(page), ['a.txt']);
  assert.equal(await page.$$eval('#spacer .ln', (lines) => lines.length), 0);
});

test('an invalid pattern ends the search with the error in the status and a toast', async () => {
  await page.selectOption('#qMode', 'regex');
  const status = await searchFor(page, join(app.tree, 'names'), '(');
  assert.match(status, /^Error: error parsing regexp: /);
  assert.equal(await page.textContent('#toast'), status.slice('Error: '.length));
  assert.equal(await page.isVisible('#btnSearch'), true);
});

test('folders that could not be read are said after the status and listed with their reasons', async () => {
  // A folder name that holds markup, shown as text.
  const missing = join(app.tree, '<b>gone</b>');
  await page.evaluate((roots) => setRoots(roots), [join(app.tree, 'names'), missing]);
  await page.fill('#qName', 'report');
  await page.press('#qName', 'Enter');
  await page.waitForFunction(() => /^Done/.test(document.getElementById('stText').textContent));
  assert.equal(await page.textContent('#stUnreadBtn'), '1 folder could not be read');
  await page.click('#stUnreadBtn');
  assert.equal(await page.isVisible('#ovUnread'), true);
  assert.deepEqual(await page.$$eval('#unreadList li', (items) => items.map((li) => li.innerText.split('\n'))),
    [[missing, 'No such file or directory']]);
  await page.keyboard.press('Escape');
  // The next search that reads every folder says nothing of it.
  await searchFor(page, join(app.tree, 'names'), 'report');
  assert.equal(await page.isVisible('#stUnread'), false);
});

test('Stop ends a running search with "Stopped · " and keeps the busy look until then', async () => {
  await page.evaluate((f) => setRoots([f]), join(app.tree, 'slow'));
  await page.fill('#content', 'needle-that-is-not-there');
  await page.click('#btnSearch');
  await page.waitForSelector('#btnStop', { state: 'visible' });
  assert.equal(await page.isVisible('#spin'), true);
  await page.click('#btnStop');
  await page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('stText').textContent));
  assert.match(await page.textContent('#stText'), /^Stopped · 0 found · scanned \d+ items in \d+\.\ds$/);
  assert.equal(await page.isVisible('#spin'), false);
  assert.equal(await page.isVisible('#btnSearch'), true);
});

test('the filter narrows the hits and the header cycles through the sort orders', async () => {
  await searchFor(page, join(app.tree, 'plain'), '');
  assert.equal(await page.textContent('#count'), '40 results');
  await page.fill('#filterIn', 'ALPHA');
  assert.equal(await page.textContent('#count'), '3 of 40 results');
  await page.fill('#filterIn', 'plain/alpha-o');
  assert.equal(await page.textContent('#count'), '1 of 40 result');

  await page.fill('#filterIn', 'alpha');
  const arrival = await rowNames(page);
  const size = page.locator('#thead .cell[data-k="s"]');
  await size.click();
  assert.equal(await size.textContent(), 'Size ▼');
  assert.deepEqual(await rowNames(page), ['Alpha-two.md', 'alpha-one.txt', 'alpha-three.csv']);
  await size.click();
  assert.equal(await size.textContent(), 'Size ▲');
  assert.deepEqual(await rowNames(page), ['alpha-three.csv', 'alpha-one.txt', 'Alpha-two.md']);
  await size.click();
  assert.equal(await size.textContent(), 'Size');
  assert.deepEqual(await rowNames(page), arrival);
  const name = page.locator('#thead .cell[data-k="n"]');
  await name.click();
  assert.deepEqual(await rowNames(page), ['alpha-one.txt', 'alpha-three.csv', 'Alpha-two.md']);
});

test('keys move the selection, Enter opens, the context menu acts on the row and stays inside', async () => {
  await searchFor(page, join(app.tree, 'names'), 'report');
  await page.click('#count');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.textContent('#stSel'), '1 selected');
  assert.equal(await page.getAttribute('#spacer .tr.sel', 'data-i'), '0');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.getAttribute('#spacer .tr.sel', 'data-i'), '0');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.getAttribute('#spacer .tr.sel', 'data-i'), '1');
  const selName = await page.textContent('#spacer .tr.sel .nm');
  assert.equal(await page.textContent('#pv .pvName'), selName);

  app.clearOpened();
  await page.keyboard.press('Enter');
  const selPath = await page.evaluate(() => fullPath(viewHit(state.selIdx)));
  await waitFor(() => app.opened().length > 0);
  assert.deepEqual(app.opened(), [`xdg-open ${selPath}`]);

  const row = page.locator('#spacer .tr[data-i="0"]');
  await row.click({ button: 'right', position: { x: 5, y: 5 } });
  assert.equal(await page.getAttribute('#spacer .tr.sel', 'data-i'), '0');
  const firstPath = await page.evaluate(() => fullPath(viewHit(0)));
  await page.click('#menu [data-act="copy"]');
  assert.equal(await page.isVisible('#menu'), false);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Path copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), firstPath);
  await row.click({ button: 'right' });
  await page.click('#menu [data-act="copyname"]');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Name copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), firstPath.split('/').pop());

  app.clearOpened();
  await row.click({ button: 'right' });
  await page.click('#menu [data-act="folder"]');
  await waitFor(() => app.opened().some((l) => l.startsWith('xdg-open')));
  // The first row is whichever hit came first: names/ or names/sub/.
  assert.ok(app.opened().includes(`xdg-open ${dirname(firstPath)}`), app.opened().join('\n'));

  // Opened near the bottom-right corner, the menu is moved inside the window.
  await page.evaluate(() => {
    const row = document.querySelector('#spacer .tr');
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 1275, clientY: 795 }));
  });
  const box = await page.locator('#menu').boundingBox();
  assert.ok(box.x + box.width <= 1280 && box.y + box.height <= 800, JSON.stringify(box));
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#menu'), false);
});

test('extensions that are no file type get the plain badge colour, whatever their name', async () => {
  await searchFor(page, join(app.tree, 'odd'), '');
  const colours = await page.$$eval('#spacer .tr', (rows) =>
    Object.fromEntries(rows.map((r) => [r.querySelector('.nm').textContent, r.querySelector('.badge').style.background])));
  assert.deepEqual(colours, Object.fromEntries(oddExtensions.map((ext) => [`x.${ext}`, 'rgb(100, 116, 139)'])));
});

test('the selection stays on the chosen hit through sorting, filtering and new hits', async () => {
  await searchFor(page, join(app.tree, 'plain'), '');
  await page.click('#spacer .tr:has(.nm:text-is("alpha-one.txt"))');
  const chosen = join(app.tree, 'plain', 'alpha-one.txt');
  const selectedName = () => page.textContent('#spacer .tr.sel .nm');

  await page.click('#thead .cell[data-k="s"]');
  assert.equal(await selectedName(), 'alpha-one.txt');
  await page.fill('#filterIn', 'alpha');
  assert.equal(await selectedName(), 'alpha-one.txt');
  // Hits arriving during a search take their place in the sorted view.
  await page.evaluate(() => {
    const hit = state.results.hit(0);
    for (const [name, size] of [['alpha-zz-big.txt', 1e9], ['alpha-aa-big.txt', 1e8]]) {
      state.results.append(name, state.results.folderOf[0], size, hit.m, hit.c, hit.f, hit.g, hit.r);
    }
    applyView();
  });
  assert.deepEqual(await rowNames(page), ['alpha-zz-big.txt', 'alpha-aa-big.txt', 'Alpha-two.md', 'alpha-one.txt',
    'alpha-three.csv']);
  assert.equal(await selectedName(), 'alpha-one.txt');

  await page.click('#count');
  app.clearOpened();
  await page.keyboard.press('Enter');
  await waitFor(() => app.opened().length > 0);
  assert.deepEqual(app.opened(), [`xdg-open ${chosen}`]);
  await page.keyboard.press('Control+Shift+C');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Path copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), chosen);

  // Hidden by the filter, nothing is selected and the preview stays.
  await page.fill('#filterIn', 'beta');
  assert.equal(await page.$('#spacer .tr.sel'), null);
  assert.equal(await page.textContent('#stSel'), '');
  assert.equal(await page.textContent('#pv .pvName'), 'alpha-one.txt');
  await page.click('#count');
  app.clearOpened();
  await page.keyboard.press('Enter');
  await page.waitForTimeout(300);
  assert.deepEqual(app.opened(), []);
});

test('a sorted, filtered view that grows batch by batch, or is built at once, equals the whole list sorted', async () => {
  const mismatches = await page.evaluate(async () => {
    // Few distinct names, folders, sizes and dates, so that most hits tie
    // with others and arrival order decides between them. Among them: texts
    // that differ in case only, one that starts another, characters beyond
    // the first 65,536 (which a comparison by character code puts before
    // U+FF21) and capital sigmas, which lower-case by their place in a word.
    const make = (i) => ({
      n: ['b.TXT', 'a.txt', 'B.txt', 'c', 'a.PDF', 'Ä.txt', 'a.txt', 'a', '\u{1F600}.txt', '\uFF21.txt', 'ΣΑΣ.Txt'][i % 11],
      d: ['/x', '/X', '/y/z', '/', '/x/ΣΑΣ'][i % 5],
      s: [0, 3, 2 ** 40, 3, 1][(i * 7) % 5],
      m: [1700000000000, -86400000, 0, 1700000000000][(i * 11) % 4],
      c: i,
      f: i % 13 === 0,
      g: (i % 4) + 1,
    });
    const add = (h) => state.results.append(h.n, state.results.folderId(h.d), h.s, h.m, h.c, h.f, h.g, undefined);
    // The hits' ids (their places in arrival order) as a stable sort of the
    // whole list puts them.
    const sortedFully = (hits, key, dir) => hits.map((hit, id) => [key(hit), id, hit.passes])
      .filter((e) => e[2]).sort((a, b) => (a[0] < b[0] ? -dir : a[0] > b[0] ? dir : a[1] - b[1])).map((e) => e[1]);
    const keys = {
      n: (h) => h.n.toLowerCase(), d: (h) => h.d.toLowerCase(), s: (h) => h.s, m: (h) => h.m, x: (h) => extOf(h.n),
      g: (h) => h.g,
    };
    const cases = [];
    for (const k of ['n', 'd', 's', 'm', 'x']) {
      for (const dir of [1, -1]) for (const filter of ['', 'a.', 'ς/a', '//a', 'σ']) cases.push({ k, dir, filter });
    }
    cases.push({ k: null, dir: 1, filter: '', dup: true }, { k: null, dir: 1, filter: 'x/', dup: true });
    for (const k of ['n', 'm', 'x']) for (const dir of [1, -1]) cases.push({ k, dir, filter: 'a.', dup: true });
    // A duplicates search keeps each group's hits together where its first
    // hit stands in the sorted list.
    const gathered = (ids, all) => {
      const runs = new Map();
      for (const id of ids) {
        if (!runs.has(all[id].g)) runs.set(all[id].g, []);
        runs.get(all[id].g).push(id);
      }
      return [...runs.values()].flat();
    };
    const bad = [];
    const check = (what, all, { k, dir, filter, dup }) => {
      const sorted = sortedFully(all, keys[k || 'g'], k ? dir : 1);
      const expected = dup ? gathered(sorted, all) : sorted;
      const label = `${what}, sorted by ${k} ${dir} filter "${filter}"`;
      if (JSON.stringify(Array.from(state.view)) !== JSON.stringify(expected)) bad.push(`order ${label}`);
      const groups = new Set(expected.map((id) => all[id].g)).size;
      if (dup && $('count').textContent !== `${fmtN(expected.length)} duplicate files in ${fmtN(groups)} groups`) {
        bad.push(`count ${label}: ${$('count').textContent}`);
      }
    };
    for (const c of cases) {
      const { k, dir, filter, dup } = c;
      state.isDup = !!dup;
      state.results = new HitStore();
      state.sortK = k;
      state.sortDir = dir;
      document.getElementById('filterIn').value = filter;
      applyView();
      const all = [];
      const push = (i) => {
        const hit = make(i);
        hit.passes = (hit.d + '/' + hit.n).toLowerCase().includes(filter);
        all.push(hit);
        add(hit);
      };
      let chosen = -1;
      for (let i = 0; i < 700; i++) {
        push(i);
        if (i % 97 === 0) {
          applyView();
          if (chosen < 0 && state.view.length > 3) select(3), (chosen = state.view[3]);
        }
      }
      applyView();
      // More hits at once than a sorted view takes in at a time: the rest
      // come in by tasks of their own.
      for (let i = 700; i < 5200; i++) push(i);
      applyView();
      while (viewBehind) await new Promise((resolve) => setTimeout(resolve, 5));
      check('merged', all, c);
      if (state.selIdx < 0 || state.view[state.selIdx] !== chosen) bad.push(`selection, sorted by ${k} ${dir} filter "${filter}"`);
      // The same hits taken in at once, as a header click or a new filter
      // text takes them.
      built = null;
      applyView();
      check('built at once', all, c);
    }
    // Enough hits for the sorts' long-list ways, with keys in a wide range.
    state.isDup = false;
    document.getElementById('filterIn').value = '';
    const all = [];
    state.results = new HitStore();
    for (let i = 0; i < 70000; i++) {
      const hit = {
        n: `${['b', 'A', 'a', 'B-x'][i % 4]}-${(i * 7919) % 5003}.${['txt', 'TXT', 'js', ''][i % 7 % 4]}`,
        d: `/many/${(i * 31) % 97}`, s: ((i * 7919) % 5003) * 2 ** 20, m: ((i % 11) - 5) * 1e11 + (i % 3), c: 0, f: false, g: 0,
        passes: true,
      };
      all.push(hit);
      add(hit);
    }
    for (const k of ['n', 'd', 's', 'm', 'x']) {
      for (const dir of [1, -1]) {
        state.sortK = k;
        state.sortDir = dir;
        applyView();
        check('70,000 hits', all, { k, dir, filter: '' });
      }
    }
    return bad;
  });
  assert.deepEqual(mismatches, []);
});

test('what waits for the view to hold every hit runs once the view has caught up, and never for a replaced search', async () => {
  const got = await page.evaluate(async () => {
    state.isDup = false;
    state.sortK = 'n';
    state.sortDir = 1;
    document.getElementById('filterIn').value = '';
    state.results = new HitStore();
    applyView();
    const folder = state.results.folderId('/x');
    const add = (i) => state.results.append(`f-${(i * 7919) % 100003}.txt`, folder, 0, 0, 0, false, 0, undefined);
    const heard = [];
    const caughtUp = async () => {
      while (viewBehind) await new Promise((resolve) => setTimeout(resolve, 5));
    };
    // Hits in, and the view left to catch up, as a redraw that ran out of
    // time leaves it.
    for (let i = 0; i < 20000; i++) add(i);
    viewBehind = setTimeout(catchUpView);
    whenViewComplete(() => heard.push(state.view.length));
    await caughtUp();
    for (let i = 0; i < 20000; i++) add(i);
    viewBehind = setTimeout(catchUpView);
    whenViewComplete(() => heard.push('the replaced search'));
    state.results = new HitStore();
    applyView();
    await new Promise((resolve) => setTimeout(resolve, 50));
    whenViewComplete(() => heard.push('at once'));
    state.sortK = null;
    applyView();
    return heard;
  });
  assert.deepEqual(got, [20000, 'at once']);
});

test('export shows where the file went, or the server\'s reason', async () => {
  await searchFor(page, join(app.tree, 'names'), 'report');
  await page.click('#btnExport');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved to '));
  const saved = (await page.textContent('#toast')).slice('Saved to '.length);
  assert.match(saved, /Seekwell-\d{4}-\d\d-\d\d-\d{6}\.csv$/);

  await searchFor(page, join(app.tree, 'names'), 'nothing-like-this');
  await page.keyboard.press('Control+E');
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'No results to export');
});

test('a duplicates search counts groups and orders the rows by group', async () => {
  await page.check('#optDup');
  await searchFor(page, join(app.tree, 'dups'), '');
  assert.equal(await page.textContent('#count'), '7 duplicate files in 3 groups');
  const groups = await page.$$eval('#spacer .tr .cx', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(groups, ['#1', '#1', '#1', '#2', '#2', '#3', '#3']);
  const names = await rowNames(page);
  assert.deepEqual(names.slice(0, 3).sort(), ['a1.bin', 'a2.bin', 'a3.bin']);
});

async function waitFor(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}
