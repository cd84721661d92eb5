'use strict';
// ======================================================================
// News panel and update bar
// ======================================================================
// Keyed by the feed's kinds, which are outside text: a Map, so that a kind
// such as "constructor" is simply not listed.
const NEWS_KINDS = new Map([
  ['update', ['⬆', '#d94f1e']], ['offer', ['🎁', '#7c3aed']], ['warning', ['⚠', '#c2410c']], ['info', ['ℹ', '#2563eb']],
]);

// The feed's last reply, or null when it could not be had.
let newsFeed = null;

function newsCheck(manual) {
  if (!manual && !prefs().news) return Promise.resolve();
  return api('/api/news' + (manual ? '?quiet=1' : ''))
    .then((reply) => (reply.ok ? reply : null), () => null)
    .then((reply) => {
      newsFeed = reply;
      renderNews();
      refreshBell();
      refreshUpdBar();
      if (manual && newsFeed && !newsFeed.update) toast('✓ You have the latest version (' + newsFeed.current + ')');
    });
}
function updatePutOff() {
  return newsFeed && newsFeed.latest && storeGet('sk_upd_later') === newsFeed.latest.version;
}
function newsItem(icon, color, isNew, inner) {
  return `<div class="newsItem${isNew ? ' new' : ''}"><span class="newsIcon" style="background:${color}">${icon}</span>` +
    `<div>${inner}</div></div>`;
}
function renderNews() {
  const list = $('newsList');
  if (!newsFeed) {
    list.innerHTML = `<div class="newsNote">Could not reach ${esc(SITE_DOMAIN)}.<br>Check your internet connection.</div>`;
    return;
  }
  let html = '';
  if (newsFeed.update) {
    const latest = newsFeed.latest || {};
    html += newsItem('⬆', '#d94f1e', true,
      `<b>Version ${esc(latest.version)} is available</b>` +
      `<div class="newsBody">${esc(latest.notes || 'A new version of Seekwell is ready.')}</div>` +
      `<div class="small">You have ${esc(newsFeed.current)}</div>` +
      `<a class="link" href="#" data-open="${esc(latest.url || '')}">Download update →</a>`);
  }
  const read = (newsFeed.read || []).map(String);
  for (const m of newsFeed.messages || []) {
    const [icon, color] = NEWS_KINDS.get(m.kind) || NEWS_KINDS.get('info');
    html += newsItem(icon, color, !read.includes(String(m.id)),
      `<b>${esc(m.title)}</b>` + (m.body ? `<div class="newsBody">${esc(m.body)}</div>` : '') +
      `<div class="small">${esc(m.created || '')}</div>` +
      (m.link ? `<a class="link" href="#" data-open="${esc(m.link)}">Open link →</a>` : ''));
  }
  list.innerHTML = html || '<div class="newsNote">✓ You have the latest version.<br>No new messages.</div>';
}
function bellCount() {
  if (!newsFeed) return 0;
  return (newsFeed.unread || 0) + (newsFeed.update && !updatePutOff() ? 1 : 0);
}
function refreshBell() {
  const n = bellCount();
  const dot = $('bellDot');
  dot.hidden = n === 0;
  dot.textContent = n > 9 ? '9+' : String(n);
  const bell = $('btnBell');
  bell.setAttribute('aria-label', 'Updates & messages' + (n > 0 ? ', ' + dot.textContent + ' new' : ''));
  bell.classList.remove('ring');
  if (n > 0) {
    void bell.offsetWidth;
    bell.classList.add('ring');
  }
}
function refreshUpdBar() {
  const show = newsFeed && newsFeed.update && !updatePutOff();
  $('updBar').hidden = !show;
  if (!show) return;
  const latest = newsFeed.latest || {};
  $('updTitle').textContent = 'Seekwell ' + latest.version + ' is available (you have ' + newsFeed.current + ')';
  $('updNotes').textContent = latest.notes || '';
}
// The panel stands at the end of the page; the focus goes to it when it
// opens, so that the keyboard reaches its messages at once.
function showNewsPanel() {
  $('newsPanel').hidden = false;
  $('newsClose').focus({ preventScroll: true });
}
function bellClick() {
  const panel = $('newsPanel');
  if (!panel.hidden) {
    panel.hidden = true;
    return;
  }
  showNewsPanel();
  if (!newsFeed) {
    newsCheck(true);
  } else if (newsFeed.unread > 0) {
    const ids = (newsFeed.messages || []).map((m) => String(m.id));
    api('/api/news/read', { ids }).catch(() => {});
    newsFeed.read = (newsFeed.read || []).concat(ids);
    newsFeed.unread = 0;
    setTimeout(() => {
      renderNews();
      refreshBell();
    }, 1500);
  }
}
function installNews() {
  $('btnBell').addEventListener('click', bellClick);
  $('newsClose').addEventListener('click', () => {
    $('newsPanel').hidden = true;
    $('btnBell').focus();
  });
  $('newsAgain').addEventListener('click', (e) => {
    e.preventDefault();
    newsCheck(true);
  });
  $('newsList').addEventListener('click', (e) => {
    const link = e.target.closest('[data-open]');
    if (!link) return;
    e.preventDefault();
    openUrl(link.dataset.open);
  });
  document.addEventListener('mousedown', (e) => {
    if (!e.target.closest('#newsPanel, #btnBell')) $('newsPanel').hidden = true;
  });
  $('updLater').addEventListener('click', () => {
    storeSet('sk_upd_later', newsFeed.latest.version);
    refreshUpdBar();
    refreshBell();
  });
  $('updGet').addEventListener('click', () => openUrl((newsFeed.latest && newsFeed.latest.url) || SITE + '/seekwell/'));
}
