// Runs one search through the program's HTTP API and waits for its end:
// the measured command for "through the API".
//
//   node bench/search.mjs CRITERIA [PAGE-ADDRESS]
//
// CRITERIA is the JSON text of a search request, or @FILE holding it.
// PAGE-ADDRESS is the address the program printed (http://127.0.0.1:PORT/#t=TOKEN);
// without it SK_URL is used. Prints the "done" object and exits 0; exits 1
// on an "e" event, a refused request or a stream that breaks before "done".
import http from 'node:http';
import { readFileSync } from 'node:fs';

const [criteriaArg, address = process.env.SK_URL] = process.argv.slice(2);
if (!criteriaArg || !address) {
  console.error('usage: node bench/search.mjs CRITERIA|@FILE [PAGE-ADDRESS]  (or SK_URL=PAGE-ADDRESS)');
  process.exit(2);
}
const criteria = criteriaArg.startsWith('@') ? readFileSync(criteriaArg.slice(1), 'utf8') : criteriaArg;
const page = new URL(address);
// The token is in the address's fragment, or in its query (the older form).
const token = new URLSearchParams(page.hash.slice(1)).get('t') ?? page.searchParams.get('t') ?? '';
const url = `${page.origin}/api/search?t=${encodeURIComponent(token)}` +
  `&q=${encodeURIComponent(criteria.trim())}`;

// The event in buffer[start, end): its name, and its data decoded on demand.
function readEvent(buffer, start, end) {
  const header = buffer.toString('latin1', start, Math.min(end, start + 64));
  const nameEnd = header.indexOf('\n');
  const name = header.startsWith('event: ') && nameEnd > 0 ? header.slice(7, nameEnd) : 'message';
  const dataAt = buffer.indexOf('\ndata: ', start);
  return {
    name,
    data: () => (dataAt >= 0 && dataAt < end ? buffer.toString('utf8', dataAt + 7, end) : ''),
  };
}

function fail(message) {
  console.error(message);
  process.exit(1);
}

const req = http.get(url, (res) => {
  if (res.statusCode !== 200) {
    let body = '';
    res.setEncoding('utf8');
    res.on('data', (c) => (body += c));
    res.on('end', () => fail(`HTTP ${res.statusCode}: ${body.trim()}`));
    return;
  }
  // Every event is cut out and its name read, as the page's reader does;
  // the text is left as bytes, and only the last event's data is decoded:
  // decoding tens of megabytes of hits into strings no one reads would
  // make the client, not the server, what this measures.
  let carry = null; // the start of an event that the next chunk completes
  res.on('data', (chunk) => {
    const buffer = carry ? Buffer.concat([carry, chunk]) : chunk;
    let start = 0;
    let end;
    let from = carry ? Math.max(0, carry.length - 1) : 0;
    while ((end = buffer.indexOf('\n\n', from)) >= 0) {
      const event = readEvent(buffer, start, end);
      if (event.name === 'done') {
        console.log(event.data());
        req.destroy();
        process.exit(0);
      }
      if (event.name === 'e') fail(`search error: ${event.data()}`);
      start = from = end + 2;
    }
    carry = start < buffer.length ? buffer.subarray(start) : null;
  });
  res.on('close', () => fail('the stream ended before "done"'));
});
req.on('error', (e) => fail(`request failed: ${e.message}`));
