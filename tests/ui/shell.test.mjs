// The page shell: menus, keys, preferences, dialogs, recent searches and
// the formatting helpers, in the real page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, startWithPage, searchFor } from './helpers.mjs';

let browser;
let app;
let page;
before(async () => {
  browser = await launchBrowser();
  app = await startWithPage(browser, { files: { 'a/report.txt': 'r', 'a/notes.md': 'n' } });
  page = app.page;
});
after(async () => {
  await app?.close();
  await browser?.close();
});

async function menuEntries(menu) {
  await page.dispatchEvent(`.mTitle[data-menu="${menu}"]`, 'mousedown');
  const entries = await page.$$eval(`.mTitle[data-menu="${menu}"] .mItem`, (items) =>
    items.map((i) => ({ label: i.querySelector('.lbl').textContent, off: i.classList.contains('off') })));
  await page.click('#stText');
  return Object.fromEntries(entries.map((e) => [e.label.trim(), e]));
}

test('formatting helpers', async () => {
  const got = await page.evaluate(() => ({
    n: [0, 999, 1000, 1234567, 100000000].map(fmtN),
    size: [[0], [1023], [1024], [1536], [10240], [1048575], [1048576], [5 * 2 ** 40], [2 ** 50], [4096, true]]
      .map(([b, f]) => fmtSize(b, f)),
    ext: ['.gitignore', 'Photo.JPG', 'archive.tar.gz', 'README', 'dot.'].map(extOf),
    esc: esc(`<a href="x" title='y'>&</a>`),
    date: fmtDate(new Date(2024, 2, 5, 14, 7).getTime()),
  }));
  assert.deepEqual(got.n, ['0', '999', '1,000', '12,34,567', '10,00,00,000']);
  assert.deepEqual(got.size, ['0 B', '1023 B', '1.0 KB', '1.5 KB', '10 KB', '1024 KB', '1.0 MB', '5.0 TB', '1024 TB', '']);
  assert.deepEqual(got.ext, ['', 'jpg', 'gz', '', '']);
  assert.equal(got.esc, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
  assert.equal(got.date, '05 Mar 2024, 14:07');

  const paths = await page.evaluate(() => {
    const saved = state.info;
    state.info = { drives: ['C:\\'] };
    const out = [fullPath({ d: 'C:\\', n: 'name' }), fullPath({ d: 'C:\\Users', n: 'a.txt' })];
    state.info = saved;
    return out.concat(fullPath({ d: '/', n: 'etc' }), fullPath({ d: '/home/u', n: 'x' }));
  });
  assert.deepEqual(paths, ['C:\\name', 'C:\\Users\\a.txt', '/etc', '/home/u/x']);
});

test('menu entries are greyed until they can act, and carry their check marks', async () => {
  await page.evaluate(() => command('new'));
  let file = await menuEntries('File');
  assert.equal(file['Stop search'].off, true);
  assert.equal(file['Export results…'].off, true);
  assert.equal(file['New search'].off, false);
  let edit = await menuEntries('Edit');
  for (const label of ['Open selected file', 'Show in folder', 'Copy full path', 'Copy name']) {
    assert.equal(edit[label].off, true, label);
  }
  const viewMenu = await menuEntries('View');
  assert.equal(viewMenu['✓ Preview panel'].label, '✓ Preview panel');
  assert.equal(viewMenu['Dark mode'].label, '   Dark mode');
  assert.equal(viewMenu['✓ Text size: Normal'].off, false);
  const help = await menuEntries('Help');
  assert.ok(help['Visit tarnwick.example'], Object.keys(help).join(', '));

  await searchFor(page, join(app.tree, 'a'), '');
  await page.click('#spacer .tr');
  file = await menuEntries('File');
  assert.equal(file['Export results…'].off, false);
  edit = await menuEntries('Edit');
  assert.equal(edit['Copy name'].off, false);

  // A menu entry runs its command: "New search" empties the table.
  await page.dispatchEvent('.mTitle[data-menu="File"]', 'mousedown');
  await page.click('.mItem[data-cmd="new"]');
  assert.equal(await page.textContent('#count'), 'No search yet');
  assert.equal(await page.textContent('#stText'), 'Ready');
  assert.equal(await page.isVisible('.drop'), false);
});

test('browser keys are swallowed; shortcuts run their commands even in text fields', async () => {
  await page.evaluate(() => {
    window.seenKeys = [];
    document.addEventListener('keydown', (e) => {
      if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) window.seenKeys.push(e.key);
    });
  });
  await page.fill('#qName', 'keep me');
  for (const key of ['F5', 'F12', 'Control+R', 'Control+P', 'Control+Equal', 'Control+Minus', 'Control+0',
    'Control+Shift+I', 'Control+Shift+N', 'Alt+ArrowLeft']) {
    await page.press('#qName', key);
  }
  assert.deepEqual(await page.evaluate(() => window.seenKeys), []);
  assert.equal(await page.inputValue('#qName'), 'keep me', 'Ctrl+Shift+N must not start a new search');

  await page.focus('#filterIn');
  await page.keyboard.press('Control+F');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'qName');
  await page.keyboard.press('Control+L');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'filterIn');
  await page.keyboard.press('Control+Shift+F');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'qName');

  await page.click('#count');
  await page.keyboard.press('Backspace');
  assert.equal(await page.evaluate(() => window.seenKeys.includes('Backspace')), false);
  await page.focus('#qName');
  await page.keyboard.press('End');
  await page.keyboard.press('Backspace');
  assert.equal(await page.inputValue('#qName'), 'keep m');

  await page.keyboard.press('F1');
  assert.equal(await page.isVisible('#ovHelp'), true);
  await page.keyboard.press('Control+Comma');
  assert.equal(await page.isVisible('#ovSettings'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#ovHelp'), false);
  assert.equal(await page.isVisible('#ovSettings'), false);
});

// A shortcut the page names (Ctrl+… or a function key) as the keyboard names it.
const isShortcut = (keys) => /^(Ctrl\+|F\d+$)/.test(keys);
const pressName = (keys) => keys.replace('Ctrl+', 'Control+').replace(/,$/, 'Comma');

test('the help and the menus show the same shortcuts, each runs the command it stands beside, and no other key runs one',
  async () => {
    await page.evaluate(() => {
      window.ran = [];
      window.realCommand = command;
      command = (id) => window.ran.push(id);
    });
    const ranAfter = async (key) => {
      await page.evaluate(() => { window.ran = []; });
      await page.focus('#qName');
      await page.keyboard.press(key);
      return page.evaluate(() => window.ran);
    };
    try {
      const help = (await page.$$eval('#keysGrid kbd', (k) => k.map((x) => x.textContent))).filter(isShortcut);
      const menus = (await page.$$eval('.mItem', (items) => items.map((i) => [i.querySelector('.key').textContent, i.dataset.cmd])))
        .filter(([keys]) => isShortcut(keys));
      assert.deepEqual(help.slice().sort(), menus.map(([keys]) => keys).sort());
      for (const [keys, id] of menus) assert.deepEqual(await ranAfter(pressName(keys)), [id], keys);

      const tried = [...'abcdefghijklmnopqrstuvwxyz'].map((c) => 'Control+' + c.toUpperCase())
        .concat('Control+Comma', 'Control+Period', 'Control+Slash', Array.from({ length: 12 }, (_, i) => `F${i + 1}`));
      const working = [];
      for (const key of tried) if ((await ranAfter(key)).length > 0) working.push(key);
      assert.deepEqual(working.sort(), help.map(pressName).filter((k) => tried.includes(k)).sort());
    } finally {
      await page.evaluate(() => { command = window.realCommand; });
    }
  });

test('theme and text size survive a reload through the stored preferences', async () => {
  await page.keyboard.press('Control+D');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  await page.dispatchEvent('.mTitle[data-menu="View"]', 'mousedown');
  await page.click('.mItem[data-cmd="text-l"]');
  assert.equal(await page.getAttribute('html', 'data-size'), 'l');
  const view = await menuEntries('View');
  assert.ok(view['✓ Dark mode'] && view['✓ Text size: Large'], Object.keys(view).join(', '));

  await page.reload();
  await page.waitForSelector('#typeChips .chip');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.getAttribute('html', 'data-size'), 'l');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('sk_prefs'))),
    { sub: true, hidden: false, recent: true, keepLoc: true, theme: 'dark', size: 'l', news: true, docs: true, typing: true,
      ignoreAccents: true });

  // "system" follows the colour scheme; Ctrl+D then stores the opposite of what is shown.
  await page.evaluate(() => setPref('theme', 'system'));
  const theme = (t) => page.waitForFunction((want) => document.documentElement.dataset.theme === want, t);
  await page.emulateMedia({ colorScheme: 'dark' });
  await theme('dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await theme('light');
  await page.keyboard.press('Control+D');
  assert.equal(await page.evaluate(() => prefs().theme), 'dark');

  // An unreadable record reads as the defaults; unknown keys are carried along.
  await page.evaluate(() => localStorage.setItem('sk_prefs', '{not json'));
  await page.reload();
  await page.waitForSelector('#typeChips .chip');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  assert.equal(await page.getAttribute('html', 'data-size'), 'm');
  await page.evaluate(() => localStorage.setItem('sk_prefs', '{"size":"s","extra":7}'));
  assert.deepEqual(await page.evaluate(() => prefs()),
    { sub: true, hidden: false, recent: true, keepLoc: true, theme: 'light', size: 's', news: true, docs: true, typing: true,
      ignoreAccents: true, extra: 7 });
});

test('Settings acts at once and restores the defaults', async () => {
  await page.evaluate(() => localStorage.removeItem('sk_prefs'));
  await page.keyboard.press('Control+Comma');
  await page.uncheck('#sSub');
  assert.equal(await page.isChecked('#optSub'), false);
  await page.check('#sHidden');
  assert.equal(await page.isChecked('#optHidden'), true);
  await page.click('#sTheme [data-v="dark"]');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.getAttribute('#sTheme [data-v="dark"]', 'class'), 'on');
  await page.uncheck('#sPv');
  assert.equal(await page.isVisible('#pv'), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('sk_pv')), '0');

  await page.click('#sRestore');
  assert.equal(await page.textContent('#toast'), 'Settings restored');
  assert.equal(await page.evaluate(() => localStorage.getItem('sk_prefs')), null);
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  assert.equal(await page.isChecked('#sSub'), true);
  assert.equal(await page.isVisible('#pv'), true);
  // The search form keeps what it had.
  assert.equal(await page.isChecked('#optSub'), false);
  await page.click('#ovSettings .cardFoot .accent');
  assert.equal(await page.isVisible('#ovSettings'), false);
});

test('recent searches: newest first, one entry per text ignoring case, off by preference', async () => {
  const recent = () => page.$$eval('#recentList option', (o) => o.map((x) => x.value));
  await page.evaluate(() => localStorage.removeItem('sk_recent'));
  await searchFor(page, join(app.tree, 'a'), 'report');
  await searchFor(page, join(app.tree, 'a'), '  notes ');
  await searchFor(page, join(app.tree, 'a'), 'Report');
  assert.deepEqual(await recent(), ['Report', 'notes']);
  assert.equal(await page.title(), 'Report — Seekwell');
  for (let i = 0; i < 14; i++) await page.evaluate((t) => addRecent(t), `q${i}`);
  assert.equal((await recent()).length, 12);
  assert.equal((await recent())[0], 'q13');

  await page.evaluate(() => setPref('recent', false));
  await searchFor(page, join(app.tree, 'a'), 'unrecorded');
  assert.equal((await recent()).includes('unrecorded'), false);
  await page.evaluate(() => setPref('recent', true));

  await page.keyboard.press('Control+Comma');
  await page.click('#sClearRecent');
  assert.equal(await page.textContent('#toast'), 'Recent searches cleared');
  assert.deepEqual(await recent(), []);
  await page.keyboard.press('Escape');
});

test('the folder list is kept, and the search form builds the criteria', async () => {
  await page.evaluate(() => setRoots(['/one', '/two']));
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('sk_roots'))), ['/one', '/two']);
  await page.click('#locs .loc:first-child button');
  assert.deepEqual(await page.evaluate(() => state.roots), ['/two']);
  await page.click('#btnAllDrives');
  assert.deepEqual(await page.evaluate(() => state.roots), ['/']);
  await page.click('#locs .loc button');
  assert.equal(await page.textContent('#locs'), 'Add a folder or choose “This PC”.');
  await page.click('#btnSearch');
  assert.equal(await page.textContent('#toast'), 'Choose where to look first');

  await page.evaluate(() => { state.roots = ['/r']; });
  await page.fill('#qName', '');
  await page.click('#typeChips [data-type="fonts"]');
  await page.click('#typeChips [data-type="audio"]');
  await page.fill('#customExt', '*.PDF, .docx; cdr *');
  await page.selectOption('#sizePreset', 'custom');
  await page.fill('#minSize', '1.5');
  await page.fill('#maxSize', '2');
  await page.selectOption('#maxUnit', 'GB');
  await page.selectOption('#datePreset', 'year');
  // In the default mode the box's query carries the sidebar's types, size and dates.
  const inQuery = await page.evaluate(() => criteria());
  const [first, last] = await page.evaluate(() => presetDays('year'));
  assert.equal(inQuery.query,
    `ext:ttf;otf;woff;woff2;fon;mp3;wav;aac;flac;ogg;m4a;wma;opus;amr;mid;pdf;docx;cdr;* size:1536kb..2gb dm:${first}..${last}`);
  assert.deepEqual([inQuery.name, inQuery.exts, inQuery.minSize, inQuery.maxSize, inQuery.from, inQuery.to],
    ['', [], 0, 0, '', '']);
  // In the other modes the box is a pattern, and the sidebar goes as fields.
  await page.selectOption('#qMode', 'starts');
  assert.equal(await page.inputValue('#qName'), '');
  const c = await page.evaluate(() => criteria());
  const year = new Date().getFullYear();
  assert.deepEqual(c.exts, ['ttf', 'otf', 'woff', 'woff2', 'fon', 'mp3', 'wav', 'aac', 'flac', 'ogg', 'm4a', 'wma',
    'opus', 'amr', 'mid', 'PDF', 'docx', 'cdr', '*']);
  assert.equal(c.minSize, 1572864);
  assert.equal(c.maxSize, 2147483648);
  assert.equal(c.from, `${year}-01-01`);
  assert.deepEqual(Object.keys(c), ['roots', 'name', 'nameMode', 'matchCase', 'exts', 'minSize', 'maxSize', 'dateField',
    'from', 'to', 'hidden', 'subfolders', 'folders', 'exclude', 'content', 'duplicates', 'accents']);
  await page.click('#btnReset');
  const reset = await page.evaluate(() => criteria());
  assert.deepEqual([reset.exts, reset.minSize, reset.from, reset.roots], [[], 0, '', ['/r']]);
  assert.equal(await page.isVisible('#sizeCustom'), false);
});

test('"Remember the folders I search in" off forgets the stored folders, and so does Restore defaults', async () => {
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('sk_roots')));
  await page.evaluate(() => { localStorage.removeItem('sk_prefs'); setRoots(['/one']); });
  assert.deepEqual(await stored(), ['/one']);
  await page.keyboard.press('Control+Comma');
  await page.uncheck('#sKeepLoc');
  assert.equal(await stored(), null);
  await page.evaluate(() => { state.roots.push('/two'); renderLocs(); });
  assert.equal(await stored(), null);

  // A list stored earlier is not brought back while the option is off.
  await page.evaluate(() => localStorage.setItem('sk_roots', '["/stale"]'));
  await page.reload();
  await page.waitForSelector('#typeChips .chip');
  assert.deepEqual(await page.evaluate(() => state.roots), [app.home]);

  await page.keyboard.press('Control+Comma');
  await page.check('#sKeepLoc');
  assert.deepEqual(await stored(), [app.home]);
  await page.click('#sRestore');
  assert.equal(await stored(), null);
  await page.keyboard.press('Escape');
});

test('the icons, which are emoji, are drawn in colour with the page\'s own fonts', async () => {
  const coloured = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 48;
    const g = canvas.getContext('2d');
    g.font = `32px ${getComputedStyle(document.body).fontFamily}`;
    g.textBaseline = 'top';
    g.fillText('📁', 4, 4);
    const px = g.getImageData(0, 0, 48, 48).data;
    // Black or grey outlines (a monochrome glyph or an empty box) have r = g = b.
    for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0 && (px[i] !== px[i + 1] || px[i + 1] !== px[i + 2])) return true;
    return false;
  });
  assert.equal(coloured, true);
});
