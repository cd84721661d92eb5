'use strict';
// How both pages learn the API token. It arrives in the address's fragment
// from the launch redirect (or in its query, the older form); it is kept in
// this window's session for reloads and taken out of the address bar, where
// it would show. The empty text when there is none: the API then refuses.
function takeToken() {
  const here = new URL(location.href);
  const given = new URLSearchParams(here.hash.slice(1)).get('t') || here.searchParams.get('t');
  if (!given) {
    try { return sessionStorage.getItem('sk_token') || ''; } catch { return ''; }
  }
  try { sessionStorage.setItem('sk_token', given); } catch { /* a reload then goes without a token */ }
  here.hash = '';
  here.searchParams.delete('t');
  history.replaceState(history.state, '', here.pathname + here.search);
  return given;
}
