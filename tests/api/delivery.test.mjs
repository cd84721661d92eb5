// File delivery (/api/file) and quick preview (/api/peek) on the real
// binary: standard file serving with ranges and conditions, text extracts
// and office documents.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, utimesSync, openSync, ftruncateSync, writeSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, request, scratchDir, openStream } from './helpers.mjs';
import { zip } from './zip.mjs';
import { docx, xlsx, pptx, odt, ods, odp } from './office.mjs';

let app;
let alive;
const dir = scratchDir('sk-delivery-');
const photo = Buffer.from(Array.from({ length: 1000 }, (_, i) => (i * 7) % 256));
const photoTime = new Date('2021-03-04T05:06:07.890Z');
const photoDate = 'Thu, 04 Mar 2021 05:06:07 GMT';
const bigSize = 3 * 1024 ** 3;

const docXml = (body) =>
  '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n' +
  '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' +
  body +
  '<w:sectPr/></w:body></w:document>';
const para = (runs) => `<w:p><w:pPr><w:jc w:val="left"/></w:pPr><w:r>${runs}</w:r></w:p>`;
const contentTypes = ['[Content_Types].xml', '<Types/>'];

before(async () => {
  writeFileSync(join(dir, 'photo.JPG'), photo);
  utimesSync(join(dir, 'photo.JPG'), photoTime, photoTime);
  mkdirSync(join(dir, 'folder'));
  writeFileSync(join(dir, 'notes.txt'), 'plain text');
  writeFileSync(join(dir, 'page.html'), '<p>hi</p>');
  writeFileSync(join(dir, 'report'), '%PDF-1.4\n');
  writeFileSync(join(dir, 'blob.sk-unknown'), Buffer.from([0x41, 0x00, 0x42]));
  writeFileSync(join(dir, 'readme.sk-unknown'), 'just words\n');
  writeFileSync(join(dir, 'empty.bin'), '');
  const fd = openSync(join(dir, 'big.bin'), 'w');
  ftruncateSync(fd, bigSize - 5);
  writeSync(fd, 'END!!', bigSize - 5);
  closeSync(fd);

  const a = 'a'.repeat(65536);
  const peekFiles = {
    'ten.txt': '0123456789',
    'under.md': a.slice(1),
    'exact.csv': a,
    'over.log': a + 'b',
    'bom.txt': '\ufeffhi',
    'zero.log': Buffer.from('text\0more'),
    'latin.txt': Buffer.from('café au lait', 'latin1'),
    'cut.txt': a.slice(1) + 'é',
    'archive.zip': zip([['a.txt', 'x']]),
    'image.png': photo,
    'report.DOCX': zip([
      contentTypes,
      ['word/document.xml', docXml(para('<w:t>A</w:t>') + '<w:p></w:p><w:p></w:p>' + para('<w:t>B</w:t>'))],
    ]),
    'mixed.docx': zip([
      contentTypes,
      [
        'word/document.xml',
        docXml(
          para('<w:t>First paragraph</w:t>') +
            '<w:p/>' +
            para('<w:t>Line one</w:t><w:br/><w:t>Line two</w:t><w:cr/><w:t>Line three</w:t>') +
            para('<w:t>Name</w:t><w:tab/><w:t>Value</w:t>') +
            para('<w:t xml:space="preserve">Fish &amp; chips &lt;hot&gt; &quot;now&quot; &#233;t&#xE9; &copy; 2024&hellip;</w:t>') +
            para('<w:br w:type="page"/><w:t>Last&nbsp;</w:t>'),
        ),
      ],
      ['word/document.xml', docXml(para('<w:t>second copy</w:t>'))],
    ]),
    'long.docx': zip([['word/document.xml', docXml(para(`<w:t>${'ab€'.repeat(3000)}</w:t>`))]]),
    // Deleted text that search and the list of matches skip.
    'changes.docx': docx(['<w:p><w:r><w:t>Kept</w:t></w:r><w:del w:id="1"><w:r><w:delText>deleted words</w:delText></w:r></w:del>' +
      '<w:ins w:id="2"><w:r><w:t xml:space="preserve"> and added</w:t></w:r></w:ins></w:p>'], 'Header'),
    'cells.xlsx': xlsx(['Total'], ['Inline']),
    'deck.pptx': pptx('Slide', 'Spoken'),
    'letter.odt': odt('Dear reader'),
    'table.ods': ods('Cell'),
    'talk.odp': odp('Frame'),
    'broken.docx': 'PK\x03\x04 this is no archive',
    'partless.docx': zip([contentTypes, ['word/styles.xml', '<w:styles/>']]),
  };
  for (const [name, content] of Object.entries(peekFiles)) writeFileSync(join(dir, name), content);

  app = await startApp();
  alive = await openStream(`${app.base}/api/alive?t=${app.token}`);
});
after(() => {
  alive?.close();
  app?.proc.kill();
});

const fileUrl = (name) => `${app.base}/api/file?t=${app.token}&path=${encodeURIComponent(join(dir, name))}`;

// The parts of a multipart/byteranges body.
function multipartParts(res) {
  const [, boundary] = res.headers['content-type'].match(/^multipart\/byteranges; boundary=(.+)$/);
  const text = res.body.toString('latin1');
  assert.ok(text.startsWith(`--${boundary}\r\n`));
  assert.ok(text.endsWith(`\r\n--${boundary}--\r\n`));
  return text
    .slice(0, -`\r\n--${boundary}--\r\n`.length)
    .split(`--${boundary}\r\n`)
    .slice(1)
    .map((part) => {
      const split = part.indexOf('\r\n\r\n');
      const head = part.slice(0, split);
      const data = part.slice(split + 4).replace(/\r\n$/, '');
      return { head, data: Buffer.from(data, 'latin1') };
    });
}

test('file errors are plain text: no path, a missing file, a folder', async () => {
  const rows = [
    { name: 'no path', url: `${app.base}/api/file?t=${app.token}`, status: 404, body: 'cannot open\n' },
    { name: 'empty path', url: `${app.base}/api/file?t=${app.token}&path=`, status: 404, body: 'cannot open\n' },
    { name: 'missing file', url: fileUrl('missing.jpg'), status: 404, body: 'cannot open\n' },
    { name: 'folder', url: fileUrl('folder'), status: 400, body: 'not a file\n' },
  ];
  for (const row of rows) {
    const res = await request(row.url);
    assert.equal(res.status, row.status, row.name);
    assert.equal(res.body.toString(), row.body, row.name);
    assert.equal(res.headers['content-type'], 'text/plain; charset=utf-8', row.name);
  }
});

test('a whole file comes with its type, the fixed headers and Last-Modified', async () => {
  const res = await request(fileUrl('photo.JPG'));
  assert.equal(res.status, 200);
  assert.deepEqual(res.body, photo);
  assert.equal(res.headers['content-type'], 'image/jpeg');
  assert.equal(res.headers['content-length'], '1000');
  assert.equal(res.headers['cache-control'], 'no-store');
  assert.equal(res.headers['x-content-type-options'], 'nosniff');
  assert.equal(res.headers['content-security-policy'], 'sandbox');
  assert.equal(res.headers['accept-ranges'], 'bytes');
  assert.equal(res.headers['last-modified'], photoDate);
  assert.ok(Math.abs(Date.parse(res.headers.date) - Date.now()) < 5000, res.headers.date);
  assert.equal(res.headers['content-range'], undefined);
});

test('the type comes from the table, then the extension, then the bytes', async () => {
  const rows = [
    { name: 'notes.txt', type: 'text/plain; charset=utf-8' },
    { name: 'page.html', type: 'text/html; charset=utf-8' },
    { name: 'report', type: 'application/pdf' },
    { name: 'blob.sk-unknown', type: 'application/octet-stream' },
    { name: 'readme.sk-unknown', type: 'text/plain; charset=utf-8' },
    { name: 'empty.bin', type: undefined, length: '0' },
  ];
  for (const row of rows) {
    const res = await request(fileUrl(row.name));
    assert.equal(res.status, 200, row.name);
    if (row.type) assert.equal(res.headers['content-type'], row.type, row.name);
    if (row.length) assert.equal(res.headers['content-length'], row.length, row.name);
  }
});

test('one range gets 206 with its Content-Range', async () => {
  const rows = [
    { name: 'first hundred bytes', range: 'bytes=0-99', first: 0, last: 99 },
    { name: 'suffix', range: 'bytes=-10', first: 990, last: 999 },
    { name: 'open end', range: 'bytes=995-', first: 995, last: 999 },
    { name: 'end past the file', range: 'bytes=900-5000', first: 900, last: 999 },
    { name: 'one satisfiable among several', range: 'bytes=5000-6000, 3-4', first: 3, last: 4 },
  ];
  for (const row of rows) {
    const res = await request(fileUrl('photo.JPG'), { headers: { Range: row.range } });
    assert.equal(res.status, 206, row.name);
    assert.equal(res.headers['content-range'], `bytes ${row.first}-${row.last}/1000`, row.name);
    assert.equal(res.headers['content-length'], String(row.last - row.first + 1), row.name);
    assert.equal(res.headers['content-type'], 'image/jpeg', row.name);
    assert.deepEqual(res.body, photo.subarray(row.first, row.last + 1), row.name);
  }
});

test('several ranges get a multipart/byteranges body in the order asked', async () => {
  const res = await request(fileUrl('photo.JPG'), { headers: { Range: 'bytes=500-509, 0-1,-3' } });
  assert.equal(res.status, 206);
  assert.equal(res.headers['content-range'], undefined);
  assert.equal(res.headers['content-length'], String(res.body.length));
  const parts = multipartParts(res);
  const expected = [
    [500, 509],
    [0, 1],
    [997, 999],
  ];
  assert.equal(parts.length, expected.length);
  parts.forEach((part, i) => {
    const [first, last] = expected[i];
    assert.equal(part.head, `Content-Type: image/jpeg\r\nContent-Range: bytes ${first}-${last}/1000`);
    assert.deepEqual(part.data, photo.subarray(first, last + 1));
  });
});

test('an unsatisfiable range gets 416 with the size', async () => {
  const res = await request(fileUrl('photo.JPG'), { headers: { Range: 'bytes=1000-' } });
  assert.equal(res.status, 416);
  assert.equal(res.headers['content-range'], 'bytes */1000');
  assert.equal(res.body.length, 0);
});

test('ranges asking for more than the file get the whole file', async () => {
  const res = await request(fileUrl('photo.JPG'), { headers: { Range: 'bytes=0-,0-' } });
  assert.equal(res.status, 200);
  assert.deepEqual(res.body, photo);
});

test('conditional requests by date', async () => {
  const before = 'Thu, 04 Mar 2021 05:06:06 GMT';
  const rows = [
    { name: 'If-Modified-Since at Last-Modified', headers: { 'If-Modified-Since': photoDate }, status: 304 },
    { name: 'If-Modified-Since in RFC 850 form', headers: { 'If-Modified-Since': 'Thursday, 04-Mar-21 05:06:07 GMT' }, status: 304 },
    { name: 'If-Modified-Since in asctime form', headers: { 'If-Modified-Since': 'Thu Mar  4 05:06:07 2021' }, status: 304 },
    { name: 'If-Modified-Since earlier', headers: { 'If-Modified-Since': before }, status: 200 },
    { name: 'If-Modified-Since unreadable', headers: { 'If-Modified-Since': 'yesterday' }, status: 200 },
    { name: 'If-Unmodified-Since earlier', headers: { 'If-Unmodified-Since': before }, status: 412 },
    { name: 'If-Unmodified-Since at Last-Modified', headers: { 'If-Unmodified-Since': photoDate }, status: 200 },
    { name: 'If-None-Match star', headers: { 'If-None-Match': '*' }, status: 304 },
    { name: 'If-Match with a tag the file does not have', headers: { 'If-Match': '"abc"' }, status: 412 },
    { name: 'If-Range at Last-Modified', headers: { Range: 'bytes=0-9', 'If-Range': photoDate }, status: 206, length: 10 },
    { name: 'If-Range earlier', headers: { Range: 'bytes=0-9', 'If-Range': before }, status: 200, length: 1000 },
    { name: 'If-Range with an entity tag', headers: { Range: 'bytes=0-9', 'If-Range': '"abc"' }, status: 200, length: 1000 },
  ];
  for (const row of rows) {
    const res = await request(fileUrl('photo.JPG'), { headers: row.headers });
    assert.equal(res.status, row.status, row.name);
    assert.equal(res.headers['cache-control'], 'no-store', row.name);
    if (row.status === 304) {
      assert.equal(res.body.length, 0, row.name);
      assert.equal(res.headers['last-modified'], photoDate, row.name);
    }
    if (row.length !== undefined) assert.equal(res.body.length, row.length, row.name);
  }
});

test('HEAD gets the headers of GET and no body', async () => {
  const rows = [
    { name: 'plain', headers: {} },
    { name: 'a range is for GET only', headers: { Range: 'bytes=0-9' } },
  ];
  for (const row of rows) {
    const res = await request(fileUrl('photo.JPG'), { method: 'HEAD', headers: row.headers });
    assert.equal(res.status, 200, row.name);
    assert.equal(res.headers['content-length'], '1000', row.name);
    assert.equal(res.headers['content-type'], 'image/jpeg', row.name);
    assert.equal(res.headers['accept-ranges'], 'bytes', row.name);
    assert.equal(res.headers['last-modified'], photoDate, row.name);
    assert.equal(res.body.length, 0, row.name);
  }
});

test('a range at the end of a 3 GiB file is read without the rest', async () => {
  const head = await request(fileUrl('big.bin'), { method: 'HEAD' });
  assert.equal(head.headers['content-length'], String(bigSize));
  const started = Date.now();
  const res = await request(fileUrl('big.bin'), { headers: { Range: 'bytes=-5' } });
  assert.equal(res.status, 206);
  assert.equal(res.headers['content-range'], `bytes ${bigSize - 5}-${bigSize - 1}/${bigSize}`);
  assert.equal(res.body.toString(), 'END!!');
  assert.ok(Date.now() - started < 2000);
});

const peek = async (name) => {
  const res = await request(`${app.base}/api/peek?t=${app.token}&path=${encodeURIComponent(join(dir, name))}`);
  assert.equal(res.status, 200, name);
  assert.equal(res.headers['content-type'], 'application/json', name);
  return { raw: res.body.toString(), json: JSON.parse(res.body.toString()) };
};

test('text extracts: the byte limit, a byte-order mark, a zero byte, text that is not UTF-8', async () => {
  const a = 'a'.repeat(65536);
  const rows = [
    { name: 'ten.txt', reply: { kind: 'text', text: '0123456789', truncated: false } },
    { name: 'under.md', reply: { kind: 'text', text: a.slice(1), truncated: false } },
    { name: 'exact.csv', reply: { kind: 'text', text: a, truncated: false } },
    { name: 'over.log', reply: { kind: 'text', text: a, truncated: true } },
    { name: 'bom.txt', reply: { kind: 'text', text: 'hi', truncated: false } },
    { name: 'zero.log', reply: { kind: 'none' } },
    { name: 'latin.txt', reply: { kind: 'text', text: 'caf', truncated: false } },
    { name: 'cut.txt', reply: { kind: 'text', text: a.slice(1), truncated: true } },
    { name: 'missing.txt', reply: { error: 'Cannot open this file', kind: 'error' } },
    { name: 'folder', reply: { kind: 'none' } },
    { name: 'archive.zip', reply: { kind: 'none' } },
    { name: 'image.png', reply: { kind: 'none' } },
  ];
  for (const row of rows) assert.deepEqual((await peek(row.name)).json, row.reply, row.name);
  assert.equal((await peek('ten.txt')).raw, '{"kind":"text","text":"0123456789","truncated":false}\n');
});

test('the extensions /api/info lists for the preview are the ones whose text /api/peek shows', async () => {
  const info = JSON.parse((await request(`${app.base}/api/info?t=${app.token}`)).body);
  assert.deepEqual(info.preview.documents, ['docx', 'xlsx', 'pptx', 'odt', 'ods', 'odp']);
  assert.ok(info.preview.text.includes('txt') && info.preview.text.includes('yaml'));
  const plain = [...info.preview.text, 'png', 'zip', 'xyz', 'doc'];
  for (const ext of plain) writeFileSync(join(dir, `listed.${ext}`), 'words');
  for (const ext of plain) {
    const kind = info.preview.text.includes(ext) ? 'text' : 'none';
    assert.equal((await peek(`listed.${ext}`)).json.kind, kind, ext);
  }
  for (const ext of info.preview.documents) {
    writeFileSync(join(dir, `listed.${ext}`), 'not an archive');
    assert.equal((await peek(`listed.${ext}`)).json.error, 'Cannot read this document', ext);
  }
});

test('office documents: the paragraphs search reads, breaks, tabs, entities, the length cut, broken ones', async () => {
  const rows = [
    { name: 'report.DOCX', text: 'A\nB', truncated: false, paragraphs: [1, 2] },
    { name: 'changes.docx', text: 'Kept and added\nHeader', truncated: false, paragraphs: [1, 2] },
    { name: 'cells.xlsx', text: 'Data!A1: Total\nData!B1: Inline\nData!C1: 0', truncated: false, paragraphs: [1, 2, 3] },
    { name: 'deck.pptx', text: 'Slide\nSpoken', truncated: false, paragraphs: [1, 2] },
    { name: 'letter.odt', text: 'Dear reader', truncated: false, paragraphs: [1] },
    { name: 'table.ods', text: 'Cell', truncated: false, paragraphs: [1] },
    { name: 'talk.odp', text: 'Frame', truncated: false, paragraphs: [1] },
    {
      name: 'mixed.docx',
      text:
        'First paragraph\nLine one\nLine two\nLine three\nName\tValue\n' +
        'Fish & chips <hot> "now" été © 2024…\nLast',
      truncated: false,
      // The line each paragraph starts on: the second holds two breaks.
      paragraphs: [1, 2, 5, 6, 7],
    },
    { name: 'long.docx', text: 'ab€'.repeat(2666) + 'ab', truncated: true, paragraphs: [1] },
  ];
  for (const row of rows) {
    const want = { doc: true, kind: 'text', paragraphs: row.paragraphs, text: row.text, truncated: row.truncated };
    assert.deepEqual((await peek(row.name)).json, want, row.name);
  }
  assert.equal((await peek('report.DOCX')).raw, '{"doc":true,"kind":"text","paragraphs":[1,2],"text":"A\\nB","truncated":false}\n');
  for (const name of ['broken.docx', 'partless.docx', 'missing.docx']) {
    assert.deepEqual((await peek(name)).json, { error: 'Cannot read this document', kind: 'error' }, name);
  }
});
