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
  res.setEncoding('utf8');
  // Hit batches are skipped unparsed: the client must cost as little as
  // possible next to the server it measures.
  let buffer = '';
  res.on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\n\n')) >= 0) {
      const event = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      if (event.startsWith('event: done\n')) {
        console.log(event.slice(event.indexOf('\ndata: ') + 7));
        req.destroy();
        process.exit(0);
      }
      if (event.startsWith('event: e\n')) fail(`search error: ${event.slice(event.indexOf('\ndata: ') + 7)}`);
    }
  });
  res.on('close', () => fail('the stream ended before "done"'));
});
req.on('error', (e) => fail(`request failed: ${e.message}`));
