'use strict';
// ======================================================================
// Stream reader: server-sent events and the batches of hits
// ======================================================================
// Lets the page draw and take input before work goes on.
function pause() {
  return globalThis.scheduler?.yield ? scheduler.yield() : new Promise((resolve) => setTimeout(resolve));
}

// Reads a stream of server-sent events. The browser's own reader parses the
// text a character at a time on the page's thread, which for a search of
// hundreds of thousands of hits costs seconds of frozen page; here the text
// is decoded natively and cut at its blank lines. `onEvent(name, data)` gets
// every event in order and `onFail()` a refused request, a broken connection
// or the end of the stream; `onOpen()`, when given, runs once the server
// has taken the request, before any event. Nothing is reported after
// close().
function eventStream(url, onEvent, onFail, onOpen) {
  const abort = new AbortController();
  let closed = false;
  const fail = () => { if (!closed) onFail(); };
  const dispatch = (block) => {
    let name = 'message';
    const data = [];
    for (const line of block.split('\n')) {
      if (line === '' || line.startsWith(':')) continue;
      const colon = line.indexOf(':');
      const field = colon < 0 ? line : line.slice(0, colon);
      const value = colon < 0 ? '' : line.slice(line[colon + 1] === ' ' ? colon + 2 : colon + 1);
      if (field === 'event') name = value;
      else if (field === 'data') data.push(value);
    }
    if (data.length > 0) onEvent(name, data.join('\n'));
  };
  fetch(url, { signal: abort.signal, cache: 'no-store' }).then(async (res) => {
    if (!res.ok || !res.body) return fail();
    if (onOpen && !closed) onOpen();
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    let since = performance.now();
    for (;;) {
      // Reads that find data waiting resolve at once, so without a pause
      // a fast stream would be read to its end in one long task.
      if (performance.now() - since > 8) {
        await pause();
        since = performance.now();
      }
      const { value, done } = await reader.read();
      if (done) return fail();
      buffer += value;
      let start = 0;
      let end;
      while (!closed && (end = buffer.indexOf('\n\n', start)) >= 0) {
        dispatch(buffer.slice(start, end));
        start = end + 2;
      }
      if (closed) return;
      buffer = buffer.slice(start);
    }
  }).catch(fail);
  return {
    close() {
      closed = true;
      abort.abort();
    },
  };
}

// The bytes of a hit's path in base64 when the stream sent those of its
// name or folder (base64 as well, where the text is not UTF-8), else
// undefined; joined as fullPath joins the texts.
function pathBytes(name, name64, dir, dir64) {
  if (name64 === undefined && dir64 === undefined) return undefined;
  const encoder = new TextEncoder();
  const bytesOf = (text, b64) =>
    (b64 === undefined ? encoder.encode(text) : Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0)));
  const folder = bytesOf(dir, dir64);
  const separator = sep().charCodeAt(0);
  const parts = [folder, folder.at(-1) === separator ? [] : [separator], bytesOf(name, name64)];
  let text = '';
  for (const part of parts) for (const byte of part) text += String.fromCharCode(byte);
  return btoa(text);
}

// Hits arrive faster than they can be parsed in one go without freezing the
// page for a fraction of a second. Batches wait here as text and are parsed
// into the state's `results` in slices of a few milliseconds, in arrival
// order; `onHits` runs after each slice, and `afterAll` runs its callback
// once every batch received before it is in (the store then gives back the
// room it did not use). While held, batches wait unparsed. The stream sends
// each line once (packed=2): a line it sent before comes as its number.
function hitQueue(onHits) {
  const waiting = [];
  const lines = [];
  let next = 0;
  let timer = 0;
  let then = null;
  let held = false;
  // A batch numbers its folders; they join the store's own table, which
  // every batch shares.
  const take = () => {
    const text = waiting[next];
    waiting[next++] = null;
    const { hits, dirs, dirs64 } = JSON.parse(text);
    const dirBytes = new Map(Array.isArray(dirs64) ? dirs64 : []);
    const into = state.results;
    const folders = dirs.map((dir) => into.folderId(dir));
    for (const hit of hits) {
      const place = hit[1];
      let line = hit[8];
      if (typeof line === 'string') lines.push(line);
      else if (typeof line === 'number') line = lines[line - 1];
      // A name's bytes stand as 0 when only a content hit's line follows them.
      into.append(hit[0], folders[place], hit[2], hit[3], hit[4], hit[5] === 1, hit[6] || 0,
        pathBytes(hit[0], hit[7] || undefined, dirs[place], dirBytes.get(place)), line);
    }
  };
  const slice = () => {
    timer = 0;
    const end = performance.now() + 8;
    while (next < waiting.length && performance.now() < end) take();
    if (next < waiting.length) {
      onHits();
      timer = setTimeout(slice);
      return;
    }
    waiting.length = next = 0;
    if (then) {
      state.results.trim();
      then();
    } else {
      onHits();
    }
  };
  return {
    add(text) {
      waiting.push(text);
      if (!timer && !held) timer = setTimeout(slice);
    },
    // Only the first ending counts: the connection closing after "done" is
    // no failure.
    afterAll(callback) {
      if (then) return;
      then = callback;
      if (!timer && !held) slice();
    },
    hold() {
      held = true;
      clearTimeout(timer);
      timer = 0;
    },
    resume() {
      if (!held) return;
      held = false;
      if (next < waiting.length || then) timer = setTimeout(slice);
    },
    drop() {
      clearTimeout(timer);
      timer = 0;
      then = null;
      waiting.length = next = 0;
    },
  };
}
