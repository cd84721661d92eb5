// Accessibility of both pages: axe-core over every state a user meets, in
// both themes, then the results grid, the announcements, dialog focus and a
// keyboard-only run of the main tasks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { launchBrowser, startWithPage, searchFor } from './helpers.mjs';
import { png1x1 } from './fixtures.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core'), 'utf8');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// Runs `body` with the program started (options as startWithPage takes
// them) and its page, and ends the program whatever happens.
async function withPage(options, body) {
  const app = await startWithPage(browser, options);
  try {
    await body(app, app.page);
  } finally {
    await app.close();
  }
}

// Landmark and heading rules count whatever their impact: a page whose
// parts sit outside any landmark cannot be walked by region.
const structural = (id) => id.startsWith('landmark-') || id === 'region' || id === 'page-has-heading-one';

async function axeFaults(page) {
  // Run by the driver, not added as a script: the page's content security
  // policy refuses every script that is not its own.
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  const found = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical' || structural(v.id));
}

// Runs axe on the page as it stands and fails on any fault, naming each.
async function checkAxe(page, state, faults) {
  for (const v of await axeFaults(page)) {
    faults.push(`${state}: ${v.id} (${v.impact}) on ${v.targets.slice(0, 6).join(', ')}` +
      (v.targets.length > 6 ? ` and ${v.targets.length - 6} more` : ''));
  }
}

const mainFiles = {
  // Long enough that its preview scrolls.
  'docs/letter.txt': 'Dear reader,\nthis is a letter.\n' + 'More of it.\n'.repeat(200),
  'docs/photo.png': png1x1,
  'docs/sub/notes.md': '# notes',
  'docs/plan.csv': 'a,b\n1,2\n',
  'docs/sub/plan copy.csv': 'a,b\n1,2\n',
  // One file of every type group, for the badges' colours.
  ...Object.fromEntries(['pdf', 'jpg', 'mp4', 'mp3', 'zip', 'exe', 'js', 'ttf', 'xyz'].map((e) => [`docs/kind.${e}`, e])),
};

// A feed that offers an update and a message of every kind, so that the
// update bar and the news panel show all they can.
const feed = {
  ok: true,
  latest: { version: '9.9.9', url: 'https://www.tarnwick.example/get', notes: 'Faster' },
  messages: ['update', 'offer', 'warning', 'info'].map((kind, i) =>
    ({ id: i + 1, title: `A ${kind}`, body: 'Two lines\nof text', kind, link: 'https://www.tarnwick.example/x', created: '2026-03-01' })),
};

test('the main page has no serious axe faults in any state, in either theme', async () => {
  const server = http.createServer((req, res) => res.end(JSON.stringify(feed)));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const env = { SK_NEWS_URL: `http://127.0.0.1:${server.address().port}/feed` };
  try {
    await withPage({ files: mainFiles, env }, async (app, page) => {
      const faults = [];
      await page.waitForSelector('#updBar', { state: 'visible' });
      for (const theme of ['light', 'dark']) {
        await page.evaluate((t) => { setPref('theme', t); command('new'); }, theme);
        await checkAxe(page, `${theme}, empty`, faults);
        await searchFor(page, join(app.tree, 'docs'));
        await checkAxe(page, `${theme}, with results`, faults);
        await page.check('#optDup');
        await searchFor(page, join(app.tree, 'docs'));
        await page.waitForSelector('#spacer .gh');
        await checkAxe(page, `${theme}, duplicate groups`, faults);
        await page.uncheck('#optDup');
        await searchFor(page, join(app.tree, 'docs'));
        await page.click('#spacer .tr:has(.nm:text-is("letter.txt"))');
        await page.waitForSelector('#pv pre');
        await checkAxe(page, `${theme}, text preview`, faults);
        await page.click('#spacer .tr:has(.nm:text-is("photo.png"))');
        await page.waitForSelector('#pv img.media');
        await checkAxe(page, `${theme}, picture preview`, faults);
        for (const cmd of ['settings', 'howto', 'keys', 'about']) {
          await page.evaluate((c) => command(c), cmd);
          await checkAxe(page, `${theme}, ${cmd} dialog`, faults);
          await page.keyboard.press('Escape');
        }
        await page.evaluate(() => { openPicker(); browse(state.info.home); });
        await page.waitForSelector('#pick .pickRow');
        await checkAxe(page, `${theme}, folder picker`, faults);
        await page.evaluate(() => browse('/no/such/folder'));
        await page.waitForSelector('#pick .pickNote.err');
        await checkAxe(page, `${theme}, folder picker on an unreadable folder`, faults);
        await page.keyboard.press('Escape');
        await page.evaluate(() => newsCheck(true).then(showNewsPanel));
        await page.waitForSelector('#newsList .newsItem');
        await checkAxe(page, `${theme}, news panel`, faults);
        await page.evaluate(() => { document.getElementById('newsPanel').hidden = true; });
        await page.click('#spacer .tr:has(.nm:text-is("plan.csv"))', { button: 'right' });
        await checkAxe(page, `${theme}, context menu`, faults);
        await page.keyboard.press('Escape');
        // A search for a text: its name marked in the grid, the Matches
        // list and the marks in the text preview.
        await page.fill('#content', 'letter');
        await searchFor(page, join(app.tree, 'docs'), 'letter');
        await page.click('#spacer .tr:has(.cn[title="letter.txt"])');
        await page.waitForSelector('#pv .pvLines button');
        await page.waitForSelector('#pv pre mark');
        await page.click('#pv .pvLines button');
        await checkAxe(page, `${theme}, text preview with matches`, faults);
      }
      for (const theme of ['light', 'dark']) {
        for (const size of ['s', 'l']) {
          await page.evaluate(([t, s]) => { setPref('theme', t); setPref('size', s); }, [theme, size]);
          await checkAxe(page, `${theme}, text size ${size}`, faults);
        }
      }
      assert.deepEqual(faults, []);
    });
  } finally {
    server.close();
  }
});

test('the setup page has no serious axe faults at any of its steps', async () => {
  await withPage({ args: [] }, async (app, page) => {
    const faults = [];
    // The install is held back so that its step can be checked while it runs.
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/setup/install', async (route) => { await held; await route.continue(); });
    await checkAxe(page, 'welcome', faults);
    await page.click('#bNext');
    await checkAxe(page, 'terms', faults);
    await page.check('#accept');
    await page.click('#bNext');
    await checkAxe(page, 'options', faults);
    await page.click('#bCancel');
    await checkAxe(page, 'cancel dialog', faults);
    await page.click('#qNo');
    await page.click('#bNext');
    await checkAxe(page, 'install', faults);
    release();
    await page.waitForSelector('.tick', { state: 'visible' });
    await checkAxe(page, 'finish', faults);
    assert.deepEqual(faults, []);
  });
});

// ---- the results grid, announcements and dialogs ----

const many = Object.fromEntries(Array.from({ length: 60 }, (_, i) =>
  [`many/file-${String(i).padStart(2, '0')}.txt`, 'x'.repeat(i)]));

// `shown`: the focused element is focus-visible and draws a ring, its own
// outline or, for the grid, the ring of the layer above its rows.
const focusInfo = (page) => page.evaluate(() => {
  const el = document.activeElement;
  const ring = el.id === 'tbody' ? getComputedStyle(el.parentElement, '::after').boxShadow !== 'none'
    : getComputedStyle(el).outlineStyle !== 'none';
  return { id: el.id, text: el.textContent.trim(), shown: el.matches(':focus-visible') && ring };
});
async function expectFocusShown(page, what) {
  const f = await focusInfo(page);
  assert.ok(f.shown, `${what}: the focus is not shown on ${JSON.stringify(f)}`);
}
// Presses Tab until the focus is on `selector`; fails after `max` presses.
async function tabTo(page, selector, max = 80) {
  for (let i = 0; i < max; i++) {
    if (await page.evaluate((s) => document.activeElement.matches(s), selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${selector}; the focus is on ${JSON.stringify(await focusInfo(page))}`);
}
const grid = (page) => page.evaluate(() => {
  const body = document.getElementById('tbody');
  const sel = document.getElementById(body.getAttribute('aria-activedescendant') || '-');
  return {
    role: body.getAttribute('role'),
    rowcount: body.getAttribute('aria-rowcount'),
    sorts: [...document.querySelectorAll('#theadRow [role=columnheader]')].map((c) => c.getAttribute('aria-sort')),
    sel: sel && { index: sel.getAttribute('aria-rowindex'), selected: sel.getAttribute('aria-selected'),
      label: sel.getAttribute('aria-label'), name: sel.querySelector('.nm').textContent },
    selectedRows: document.querySelectorAll('#spacer [aria-selected=true]').length,
  };
});

test('the results grid tells its size, order, position and selection, and the keys move through it', async () => {
  await withPage({ files: many }, async (app, page) => {
    await searchFor(page, join(app.tree, 'many'));
    await page.focus('#tbody');
    let g = await grid(page);
    assert.equal(g.role, 'grid');
    assert.equal(g.rowcount, '61', 'the header row and sixty hits');
    assert.deepEqual(g.sorts, ['none', 'none', 'none', 'none', 'none']);
    assert.equal(g.sel, null);

    await page.keyboard.press('ArrowDown');
    g = await grid(page);
    const first = await page.evaluate(() => viewHit(0));
    assert.deepEqual(g.sel, { index: '2', selected: 'true', name: first.n,
      label: await page.evaluate((h) => [h.n, h.d, fmtSize(h.s, false), fmtDate(h.m)].join(', '), first) });
    assert.equal(g.selectedRows, 1);

    // End reaches a row far outside the drawn ones; it is drawn and reports
    // its true place.
    await page.keyboard.press('End');
    g = await grid(page);
    assert.equal(g.sel.index, '61');
    assert.equal(g.sel.name, await page.evaluate(() => viewHit(state.view.length - 1).n));
    await page.keyboard.press('Home');
    assert.equal((await grid(page)).sel.index, '2');
    const pageRows = await page.evaluate(() => pageRows());
    assert.ok(pageRows > 1, `a page is ${pageRows} rows`);
    await page.keyboard.press('PageDown');
    assert.equal((await grid(page)).sel.index, String(2 + pageRows));
    await page.keyboard.press('PageDown');
    await page.keyboard.press('PageUp');
    assert.equal((await grid(page)).sel.index, String(2 + pageRows));
    await page.keyboard.press('PageUp');
    await page.keyboard.press('PageUp');
    assert.equal((await grid(page)).sel.index, '2', 'Page Up stops at the first row');
    assert.equal(await page.textContent('#pv .pvName'), first.n, 'each move previews the row');

    // The column headers sort from the keyboard and say how.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.k), 's');
    await page.keyboard.press('Enter');
    assert.deepEqual((await grid(page)).sorts, ['none', 'none', 'descending', 'none', 'none']);
    await page.keyboard.press(' ');
    assert.deepEqual((await grid(page)).sorts, ['none', 'none', 'ascending', 'none', 'none']);
    await page.keyboard.press('Enter');
    assert.deepEqual((await grid(page)).sorts, ['none', 'none', 'none', 'none', 'none']);

    // The context menu opens from the keyboard on the chosen row, takes the
    // focus and gives it back.
    await page.focus('#tbody');
    await page.keyboard.press('Shift+F10');
    assert.equal(await page.isVisible('#menu'), true);
    assert.equal((await focusInfo(page)).text, 'Open file');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal((await focusInfo(page)).text, 'Copy full path');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Path copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), join(app.tree, 'many', first.n));
    assert.equal(await page.isVisible('#menu'), false);
    assert.equal((await focusInfo(page)).id, 'tbody');
    await page.keyboard.press('ContextMenu');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#menu'), false);
    assert.equal((await focusInfo(page)).id, 'tbody');

    // In a view of 300,000 hits, of which a few dozen rows exist, a row
    // deep inside still tells its place in the whole.
    await page.evaluate(() => {
      const hit = viewHit(0);
      state.results = new HitStore();
      const folder = state.results.folderId(hit.d);
      for (let i = 0; i < 300000; i++) state.results.append(`big-${i}.txt`, folder, hit.s, hit.m, hit.c, hit.f, hit.g, undefined);
      clearSelection();
      applyView();
    });
    await page.keyboard.press('End');
    await page.keyboard.press('PageUp');
    g = await grid(page);
    assert.equal(g.rowcount, '300001');
    assert.equal(g.sel.index, String(300001 - pageRows));
    assert.equal(g.sel.name, `big-${299999 - pageRows}.txt`);
    assert.ok(await page.$$eval('#spacer .tr', (r) => r.length) < 60, 'only the rows in sight exist');

    await page.evaluate(() => command('keys'));
    const keys = await page.$$eval('#keysGrid kbd', (k) => k.map((x) => x.textContent));
    assert.ok(keys.includes('Home End') && keys.includes('PgUp PgDn'), keys.join(' | '));
  });
});

test('a search, its end, a stop, an error and a toast are announced politely', async () => {
  // Sparse files that cost no disk, and enough of them that a scan of
  // their zeros at memory speed still runs long after the Esc key.
  const slow = Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`slow/big-${i}.txt`, { size: 200 * 1024 * 1024 }]));
  await withPage({ files: { ...many, ...slow } }, async (app, page) => {
    const region = await page.evaluate(() => {
      const say = document.getElementById('say');
      const box = say.getBoundingClientRect();
      window.said = [];
      new MutationObserver(() => { if (say.textContent) window.said.push(say.textContent); })
        .observe(say, { childList: true, characterData: true, subtree: true });
      return { live: say.getAttribute('aria-live'), width: box.width, height: box.height };
    });
    assert.deepEqual(region, { live: 'polite', width: 1, height: 1 });
    const said = async (text) => {
      await page.waitForFunction((t) => window.said.includes(t), text);
      return page.evaluate(() => window.said.splice(0));
    };

    await searchFor(page, join(app.tree, 'many'));
    assert.deepEqual(await said('60 results'), ['Searching…', '60 results']);
    await page.keyboard.press('Control+E');
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved to '));
    await said(await page.textContent('#toast'));

    await page.selectOption('#qMode', 'regex');
    await searchFor(page, join(app.tree, 'many'), '(');
    const err = await page.textContent('#stText');
    assert.match(err, /^Error: /);
    await said(err);
    await page.selectOption('#qMode', 'contains');

    // A search for a text inside large files is stopped at once.
    await page.evaluate((f) => {
      state.roots = [f];
      $('qName').value = '';
      $('content').value = 'no such text anywhere';
      search();
    },
      join(app.tree, 'slow'));
    await page.waitForFunction(() => window.said.includes('Searching…'));
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.said.includes('Stopped · No results'));
  });
});

test('dialogs hold the focus while open and give it back when they close', async () => {
  await withPage({}, async (app, page) => {
    await page.focus('#btnAbout');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.ov')?.id), 'ovAbout');
    for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.activeElement.closest('.ov')?.id), 'ovAbout', key);
      assert.equal((await focusInfo(page)).shown, true, key);
    }
    await page.keyboard.press('Escape');
    assert.equal((await focusInfo(page)).id, 'btnAbout');
    await expectFocusShown(page, 'About');
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor), 'rgb(255, 255, 255)',
      'the ring stands out on the accent bar');

    // Settings opened over How to use: both close with Esc and the focus
    // goes back to where it was before the first.
    await page.focus('#qName');
    await page.keyboard.press('F1');
    await page.keyboard.press('Control+Comma');
    assert.equal((await focusInfo(page)).id, 'sSub');
    await page.keyboard.press('Escape');
    assert.equal((await focusInfo(page)).id, 'qName');

    // Closing with a button of the dialog gives the focus back too.
    await page.focus('#btnAddLoc');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement.closest('.ov')?.id === 'ovPick');
    await tabTo(page, '#ovPick [data-close]:not(.x)');
    await page.keyboard.press('Enter');
    assert.equal((await focusInfo(page)).id, 'btnAddLoc');

    // The news panel, at the end of the page, takes the focus when it opens
    // and its × gives it back to the bell.
    await page.focus('#btnBell');
    await page.keyboard.press('Enter');
    assert.equal((await focusInfo(page)).id, 'newsClose');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#newsPanel'), false);
    assert.equal((await focusInfo(page)).id, 'btnBell');
  });
});

// ---- a keyboard-only run of the main tasks ----

// Moves the picker's marked row down until it reads `text`.
async function markPickRow(page, text) {
  for (let i = 0; i < 40; i++) {
    if (await page.evaluate((t) => document.querySelector('#pick .cur')?.textContent === t, text)) return;
    await page.keyboard.press('ArrowDown');
  }
  assert.fail(`no row ${text} in the picker`);
}

test('keyboard only: add a folder, search, choose, preview, open, export and change a setting', async () => {
  await withPage({ files: mainFiles }, async (app, page) => {
    const kb = page.keyboard;
    const home = await page.evaluate(() => state.info.home);
    assert.equal((await focusInfo(page)).id, 'qName', 'the name box has the focus at start');

    // Add a folder through the picker, then drop the home folder.
    await tabTo(page, '#btnAddLoc');
    await expectFocusShown(page, 'chip');
    await kb.press('Enter');
    await page.waitForFunction(() => document.activeElement.id === 'pick');
    await markPickRow(page, '📁 tree');
    await expectFocusShown(page, 'folder list');
    await kb.press('Enter');
    await page.waitForFunction((h) => document.getElementById('ppath').textContent === h + '/tree', home);
    await markPickRow(page, '📁 docs');
    await tabTo(page, '#pickAdd');
    await kb.press('Enter');
    assert.equal(await page.isVisible('#ovPick'), false);
    assert.equal((await focusInfo(page)).id, 'btnAddLoc');
    assert.deepEqual(await page.evaluate(() => state.roots), [home, join(home, 'tree', 'docs')]);
    await tabTo(page, `#locs button[data-i="0"]`);
    await kb.press('Enter');
    assert.deepEqual(await page.evaluate(() => state.roots), [join(app.tree, 'docs')]);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.i), '0', 'the focus stays in the list');

    // Search from the name box.
    await kb.press('Control+F');
    await kb.type('t');
    await kb.press('Enter');
    await page.waitForFunction(() => /^Done/.test(document.getElementById('stText').textContent));

    // Into the grid, choose the letter and see its text.
    await kb.press('Control+L');
    await tabTo(page, '#tbody');
    await expectFocusShown(page, 'grid');
    for (let i = 0; i < 10 && !(await page.evaluate(() => selected() && viewHit(state.selIdx).n === 'letter.txt')); i++) await kb.press('ArrowDown');
    assert.equal(await page.evaluate(() => viewHit(state.selIdx).n), 'letter.txt');
    await page.waitForFunction(() => document.querySelector('#pv pre')?.textContent.startsWith('Dear reader'));
    const rowOutline = await page.evaluate(() => getComputedStyle(document.getElementById('selRow')).outlineStyle);
    assert.notEqual(rowOutline, 'none', 'the chosen row shows the focus');

    // Open it, then export the hits.
    app.clearOpened();
    await kb.press('Enter');
    const letter = join(app.tree, 'docs', 'letter.txt');
    for (let i = 0; i < 50 && app.opened().length === 0; i++) await page.waitForTimeout(100);
    assert.deepEqual(app.opened(), [`xdg-open ${letter}`]);
    await kb.press('Control+E');
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved to '));
    const saved = (await page.textContent('#toast')).slice('Saved to '.length);
    assert.match(readFileSync(saved, 'utf8'), /letter\.txt/);

    // A setting from the Settings dialog, and back to the grid.
    await kb.press('Control+Comma');
    assert.equal((await focusInfo(page)).id, 'sSub');
    await tabTo(page, '#sTheme [data-v="dark"]');
    await expectFocusShown(page, 'theme button');
    await kb.press('Enter');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
    await tabTo(page, '#ovSettings .cardFoot .accent');
    await kb.press('Enter');
    assert.equal((await focusInfo(page)).id, 'tbody');

    // The menu bar from the keyboard: Help, down to Keyboard shortcuts.
    await tabTo(page, '.mTitle[data-menu="Help"] .mLabel');
    await expectFocusShown(page, 'menu title');
    await kb.press('Enter');
    await expectFocusShown(page, 'menu entry');
    await kb.press('ArrowDown');
    assert.equal((await focusInfo(page)).text, 'Keyboard shortcuts');
    await kb.press('Enter');
    assert.equal(await page.isVisible('#ovKeys'), true);
    await kb.press('Escape');
    assert.equal((await focusInfo(page)).text, 'Help', 'the focus goes back to the menu');
  });
});

test('keyboard only through setup: the terms scroll, the cancel dialog holds the focus, the install runs', async () => {
  await withPage({ args: [] }, async (app, page) => {
    const kb = page.keyboard;
    // The setup window's own size, in which the terms overflow their box.
    await page.setViewportSize({ width: 820, height: 580 });
    await tabTo(page, '#bNext');
    await expectFocusShown(page, 'Next');
    await kb.press('Enter');
    await tabTo(page, '#terms');
    await expectFocusShown(page, 'terms');
    await kb.press('End');
    await page.waitForFunction(() => document.getElementById('terms').scrollTop > 0);
    await tabTo(page, '#accept');
    await kb.press('Space');
    await tabTo(page, '#bCancel');
    await kb.press('Enter');
    assert.equal((await focusInfo(page)).id, 'qNo');
    for (const key of ['Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await kb.press(key);
      assert.ok(['qNo', 'qYes'].includes((await focusInfo(page)).id), key);
    }
    await kb.press('Escape');
    assert.equal(await page.isVisible('#ovQuit'), false);
    assert.equal((await focusInfo(page)).id, 'bCancel');
    await tabTo(page, '#bNext');
    await kb.press('Enter');
    await kb.press('Enter');
    await page.waitForSelector('.tick', { state: 'visible' });
    assert.equal((await focusInfo(page)).id, 'bNext', 'the focus is on Finish once the install is done');
  });
});

test('with a row chosen, Enter on a button presses the button and does not open the row', async () => {
  await withPage({ files: mainFiles }, async (app, page) => {
    await searchFor(page, join(app.tree, 'docs'));
    await page.focus('#tbody');
    await page.keyboard.press('ArrowDown');
    app.clearOpened();
    await page.focus('#btnAbout');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#ovAbout'), true);
    await page.keyboard.press('Escape');
    await page.focus('#pv [data-pv="copy"]');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('toast').textContent === 'Path copied');
    await page.waitForTimeout(300);
    assert.deepEqual(app.opened(), []);
  });
});

test('toggles and steps say their state: type chips, preview, menu marks, theme buttons, setup step', async () => {
  await withPage({}, async (app, page) => {
    const chip = '#typeChips [data-type="images"]';
    assert.equal(await page.getAttribute(chip, 'aria-pressed'), 'false');
    await page.focus(chip);
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute(chip, 'aria-pressed'), 'true');
    await page.evaluate(() => command('reset'));
    assert.equal(await page.getAttribute(chip, 'aria-pressed'), 'false');

    const states = () => page.evaluate(() => ({
      pv: document.getElementById('btnPv').getAttribute('aria-pressed'),
      mark: document.querySelector('.mItem[data-cmd="preview"]').getAttribute('aria-checked'),
      role: document.querySelector('.mItem[data-cmd="preview"]').getAttribute('role'),
    }));
    assert.deepEqual(await states(), { pv: 'true', mark: 'true', role: 'menuitemcheckbox' });
    await page.keyboard.press('F3');
    assert.deepEqual(await states(), { pv: 'false', mark: 'false', role: 'menuitemcheckbox' });

    await page.keyboard.press('Control+Comma');
    const pressed = () => page.$$eval('#sTheme button', (b) => b.map((x) => x.getAttribute('aria-pressed')));
    assert.deepEqual(await pressed(), ['true', 'false', 'false']);
    await page.focus('#sTheme [data-v="system"]');
    await page.keyboard.press('Enter');
    assert.deepEqual(await pressed(), ['false', 'false', 'true']);
  });
  await withPage({ args: [] }, async (app, page) => {
    const current = () => page.$$eval('#steps [aria-current="step"]', (r) => r.map((x) => x.textContent));
    assert.deepEqual(await current(), ['1Welcome']);
    await page.click('#bNext');
    assert.deepEqual(await current(), ['2Terms & Conditions']);
  });
});

test('links reached by the keyboard open through the server, and a middle click opens no window', async () => {
  await withPage({}, async (app, page) => {
    await page.focus('#status .siteDomain');
    await page.keyboard.press('Enter');
    for (let i = 0; i < 50 && app.opened().length === 0; i++) await page.waitForTimeout(100);
    assert.equal(app.opened().length, 1, app.opened().join('\n'));
    const pages = app.context.pages().length;
    await page.click('#status .siteDomain', { button: 'middle' });
    await page.waitForTimeout(500);
    assert.equal(app.context.pages().length, pages);
    assert.equal(page.url().includes('tarnwick.example'), false);
  });
});

test('a previewed picture opens full screen from the keyboard and closes with Enter', async () => {
  await withPage({ files: { 'pics/dot.png': png1x1 } }, async (app, page) => {
    await searchFor(page, join(app.tree, 'pics'));
    await page.focus('#tbody');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#pv img.media');
    await tabTo(page, '#pv img.media');
    await expectFocusShown(page, 'picture');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#zoom img'), true);
    assert.equal((await focusInfo(page)).id, 'zoom');
    await page.keyboard.press('Tab');
    assert.equal((await focusInfo(page)).id, 'zoom', 'the focus stays on the zoom');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#zoom'), false);
    assert.equal(await page.evaluate(() => document.activeElement.matches('#pv img.media')), true);
  });
});
