// Comma- and tab-separated text: reading by RFC 4180, the padded grid, writing a grid as text and
// as its UTF-8 file, and the promise that a file read into a grid is saved as it was read, with
// only the records the user changed written anew.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import {
  compactGridFromScan,
  continueRecordScan,
  delimitedReadingNotice,
  startRecordScan,
} from '../core/compact-grid.js';
import { delimitedTextToGrid, parseDelimitedText } from '../core/delimited-reader.js';
import { CSV_PART_BYTES, csvField, gridCsvBlob, gridToCsv } from '../core/delimited-writer.js';
import { decodeFileBytes } from '../core/text-file.js';
import { plain } from './plain.mjs';

const parse = (text, delim = ',') => plain(parseDelimitedText(text, delim));
const utf8 = (text) => Buffer.from(new TextEncoder().encode(text));
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);
const blobBytes = async (blob) => Buffer.from(await blob.arrayBuffer());
const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'delimited');
const SPECTRUM = path.dirname(createRequire(import.meta.url).resolve('csv-spectrum/package.json'));
const spectrumFiles = () => fs.readdirSync(path.join(SPECTRUM, 'csvs'));
const spectrumText = (name) => fs.readFileSync(path.join(SPECTRUM, 'csvs', name), 'utf8');

function padded(rows, columns = 20, minRows = 50) {
  const grid = rows.map((row) => [...row, ...Array(columns - row.length).fill('')]);
  while (grid.length < minRows) grid.push(Array(columns).fill(''));
  return grid;
}

// A scan of a text's UTF-8 bytes in steps of `step` bytes, as opening a large file scans, or in
// one.
function scanned(text, delim, step = Infinity) {
  const bytes = new TextEncoder().encode(text);
  const scan = startRecordScan(bytes, delim);
  while (!scan.done) continueRecordScan(scan, Math.min(bytes.length, scan.pos + step));
  return scan;
}

// Where a place in a scan's bytes is in its text.
const textOffset = (scan, at) => new TextDecoder().decode(scan.bytes.subarray(0, at)).length;

// The records a scan found.
const scanRecords = (scan) =>
  JSON.stringify({
    starts: Array.from(scan.starts.subarray(0, scan.count)),
    fieldCounts: Array.from(scan.fieldCounts.subarray(0, scan.count)),
    columns: scan.columns,
    unclosedQuoteAt: scan.unclosedQuoteAt,
  });

const readings = (text, delim) => [
  ['in one scan', delimitedTextToGrid(text, delim)],
  ['in steps of 3', compactGridFromScan(scanned(text, delim, 3))],
  ['a character at a time', compactGridFromScan(scanned(text, delim, 1))],
];

test('records and fields: a quote opens a field only as its first character, nothing is trimmed', () => {
  const cases = [
    ['quotes later in a field are text', 'a, "b,c" ,d', [['a', ' "b', 'c" ', 'd']]],
    ['doubled quotes are one quote', '"say ""hi""",x', [['say "hi"', 'x']]],
    ['line breaks inside quotes', '"l1\nl2","r1\r\nr2"\nnext', [['l1\nl2', 'r1\r\nr2'], ['next']]],
    ['an empty quoted field, and a quote alone', '"",""""', [['', '"']]],
    ['a quote inside an unquoted field', 'a"b,c"', [['a"b', 'c"']]],
    ['text after the closing quote is kept as it is', '"ab" cd ,e', [['ab cd ', 'e']]],
    ['also up to the line break', '"ab" \r\nx', [['ab '], ['x']]],
    ['no kind of white space is trimmed', ' a\u00a0,\tb\u2028, \ufeffc ', [[' a\u00a0', '\tb\u2028', ' \ufeffc ']]],
    ['CR LF ends a record without its CR', 'a\r\nb', [['a'], ['b']]],
    ['a CR before that CR stays', 'a\r\r\nb', [['a\r'], ['b']]],
    ['a lone CR stays in its field', 'a\rb,c\r', [['a\rb', 'c\r']]],
    ['a lone CR after a closing quote stays', '"a"\rb,c', [['a\rb', 'c']]],
    ['an unclosed quote keeps the rest of the text', 'x,"open,y\r\nz', [['x', 'open,y\r\nz']]],
    ['an unclosed quote after a doubled one', 'a\n"b""c\nd', [['a'], ['b"c\nd']]],
    ['empty fields', ',a,,', [['', 'a', '', '']]],
    ['empty records', 'a\n\r\n\nb', [['a'], [''], [''], ['b']]],
    ['ragged rows stay ragged', 'a,b,c\nd\ne,f', [['a', 'b', 'c'], ['d'], ['e', 'f']]],
    ['a final line break gives an empty record', 'a\r\n', [['a'], ['']]],
    ['empty text', '', [['']]],
    // A grid holds its text as UTF-8, as it is saved: a lone surrogate (which no decoded file has)
    // reads as U+FFFD.
    ['surrogate pairs pass through, lone ones become U+FFFD', '😀,"\ud800",\udc00', [['😀', '\ufffd', '\ufffd']]],
  ];
  for (const [label, text, rows] of cases) assert.deepEqual(parse(text), rows, label);
  assert.deepEqual(
    parse('a\tb,c\t "d\te" \n"x\ty"\t\t', '\t'),
    [
      ['a', 'b,c', ' "d', 'e" '],
      ['x\ty', '', ''],
    ],
    'tab-separated',
  );
});

test('a quote that never closes is named by the line it opened on', () => {
  const unclosed = (line) =>
    `A quote opened on line ${line} is never closed: the rest of the file was read into one cell.`;
  const cases = [
    ['closed quotes', 'a,"b\nc"\n"d""e"\n', ''],
    ['on the first line', 'x,"open\ny', unclosed(1)],
    ['after quoted line breaks', 'a,"1\n2"\r\nb\r\n"c\nd', unclosed(4)],
    ['at the very end', 'a\nb\n"', unclosed(3)],
    ['in a tab-separated file', 'a\t"b', unclosed(1)],
  ];
  for (const [label, text, notice] of cases) {
    const delim = label.includes('tab') ? '\t' : ',';
    assert.equal(delimitedReadingNotice(delimitedTextToGrid(text, delim)), notice, label);
  }
  assert.equal(delimitedReadingNotice([['a']]), '', 'a grid not read from a text');
});

test('the csv-spectrum cases read as their JSON says', () => {
  // location_coordinates is left out: its JSON does not match its own CSV (another phone number).
  const names = spectrumFiles().filter((f) => f !== 'location_coordinates.csv');
  assert.ok(names.length >= 10);
  for (const name of names) {
    const expected = JSON.parse(fs.readFileSync(path.join(SPECTRUM, 'json', name.replace(/\.csv$/, '.json')), 'utf8'));
    const [header, ...records] = parse(spectrumText(name)).filter((r) => !(r.length === 1 && r[0] === ''));
    const objects = records.map((r) => Object.fromEntries(header.map((key, i) => [key, r[i]])));
    assert.deepEqual(objects, expected, name);
  }
});

test('a read grid has at least 50 rows and 20 columns, every row as wide as the widest', () => {
  assert.deepEqual(plain(delimitedTextToGrid('', ',')), padded([]));
  assert.deepEqual(plain(delimitedTextToGrid('a,b\r\n"c\rd"\n', ',')), padded([['a', 'b'], ['c\rd'], ['']]));
  assert.deepEqual(plain(delimitedTextToGrid(' a\tb', '\t')), padded([[' a', 'b']]));

  const wide = plain(delimitedTextToGrid(['f,'.repeat(24) + 'last', 'a,b', ''].join('\n'), ','));
  assert.equal(wide.length, 50);
  assert.ok(wide.every((r) => r.length === 25));
  assert.equal(wide[0][24], 'last');

  const long = plain(delimitedTextToGrid(Array.from({ length: 70 }, (_, i) => `row${i}`).join('\n') + '\n', ','));
  assert.equal(long.length, 71);
  assert.equal(long[69][0], 'row69');
  assert.deepEqual(long[70], Array(20).fill(''));
});

test('csvField quotes only a field holding the delimiter, a quote, CR or LF', () => {
  const cases = [
    // text, as a comma-separated field, as a tab-separated one
    ['', '', ''],
    ['plain', 'plain', 'plain'],
    [' pad\u00a0', ' pad\u00a0', ' pad\u00a0'],
    ['a,b', '"a,b"', 'a,b'],
    ['a\tb', 'a\tb', '"a\tb"'],
    ['say "hi"', '"say ""hi"""', '"say ""hi"""'],
    ['"', '""""', '""""'],
    ['two\nlines', '"two\nlines"', '"two\nlines"'],
    ['cr\r', '"cr\r"', '"cr\r"'],
    ['é😀\u2028', 'é😀\u2028', 'é😀\u2028'],
  ];
  for (const [text, comma, tab] of cases) {
    assert.deepEqual([csvField(text), csvField(text, '\t')], [comma, tab], JSON.stringify(text));
    assert.deepEqual([parse(`${comma},${comma}`), parse(`${tab}\t${tab}`, '\t')], [[[text, text]], [[text, text]]]);
  }
});

test('a grid writes any cell value as its text, and a lone value as a row of one', () => {
  assert.equal(
    gridToCsv([['a,b', 7, true, null, undefined, [1, 'a'], { k: 1 }]]),
    '"a,b",7,true,null,,"[1,""a""]","{""k"":1}"\n',
  );
  assert.equal(gridToCsv(['x,y']), '"x,y"\n');
  assert.equal(gridToCsv([[]]), '');
});

test('a grid not read from a file writes its used range, every row ending with LF', () => {
  const cases = [
    ['one cell', [['x']], 'x\n'],
    ['rows as wide as the widest used row', [['a', 'b'], ['c']], 'a,b\nc,\n'],
    ['padding rows and columns are not written', padded([['a'], [], ['', '', 'b']]), 'a,,\n,,\n,,b\n'],
    ['nothing used', padded([]), ''],
    ['no rows', [], ''],
    ['white space is text', padded([[' '], ['']]), ' \n'],
    ['quoted only where needed', [['a,b', ' c ', 'd"e', 'f\rg', 'h\ti']], '"a,b", c ,"d""e","f\rg",h\ti\n'],
    ['a row that is not a list is one cell', [['a', 'b'], 'c,d'], 'a,b\n"c,d",\n'],
    ['cell values as their text', [[7, true, null, undefined, { k: 1 }]], '7,true,null,,"{""k"":1}"\n'],
    // Only script can make these.
    ['a hole', [['a'], , ['c']], 'a\n\nc\n'], // eslint-disable-line no-sparse-arrays
    ['not a list', 'a,b', ''],
  ];
  for (const [label, grid, csv] of cases) assert.equal(gridToCsv(grid), csv, label);
});

// Seeded, so that a failure names a grid that can be replayed: 1 to 5 rows of the same 1 to 5
// columns, each cell up to 4 pieces that quoting has to get right.
function randomGrids(seed, count) {
  const next = random(seed);
  const pieces = ['a', 'b c', ' ', '"', ',', '\n', '\r', '\r\n', '\t', '\u00a0', '\u2028', 'é', '""', 'x,"y"'];
  const cell = () =>
    Array.from({ length: Math.floor(next() * 5) }, () => pieces[Math.floor(next() * pieces.length)]).join('');
  return Array.from({ length: count }, () => {
    const columns = 1 + Math.floor(next() * 5);
    return Array.from({ length: 1 + Math.floor(next() * 5) }, () => Array.from({ length: columns }, cell));
  });
}

function random(seed) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

// Rows without the empty cells after their last text, up to the last row with text.
function usedCells(rows) {
  const used = rows.map((row) => {
    let end = row.length;
    while (end > 0 && row[end - 1] === '') end--;
    return row.slice(0, end);
  });
  while (used.length > 0 && used.at(-1).length === 0) used.pop();
  return used;
}

test('a written grid of strings reads back with the same cells', () => {
  for (const [i, grid] of randomGrids(20261214, 500).entries()) {
    assert.deepEqual(usedCells(parse(gridToCsv(grid))), usedCells(grid), `grid ${i}: ${JSON.stringify(grid)}`);
  }
});

test('the CSV file holds the UTF-8 of the CSV text, lone surrogates as U+FFFD, after a BOM if the file had one', async () => {
  const cases = [
    [
      ['plain', ' edge ', 'é€😀'],
      ['"q"', '\ud800', 'x\udc00y'],
    ],
    [[]],
    // The file is made in parts: a row that does not fit in what is left of one starts the
    // next; a row that may not fit in a part at all goes on its own.
    [
      ['é'],
      ['x'.repeat(0.3 * CSV_PART_BYTES)],
      ['y'.repeat(0.3 * CSV_PART_BYTES)],
      ['z'.repeat(0.4 * CSV_PART_BYTES)],
      ['b'],
    ],
  ];
  for (const grid of cases) {
    const blob = gridCsvBlob(grid);
    assert.equal(blob.type, 'text/csv');
    assert.ok((await blobBytes(blob)).equals(utf8(gridToCsv(grid))), `${grid.length} rows`);
  }
  const read = delimitedTextToGrid('a,\ud800\r\n', ',');
  assert.ok((await blobBytes(gridCsvBlob(read, { bom: true }))).equals(Buffer.concat([BOM, utf8('a,\ufffd\r\n')])));
  assert.ok((await blobBytes(gridCsvBlob([['a']], { bom: true }))).equals(Buffer.concat([BOM, utf8('a\n')])));
  assert.ok((await blobBytes(gridCsvBlob([['a']], { bom: false }))).equals(utf8('a\n')));
});

// Unedited, a read grid writes its text back, whether it was scanned in one go or in steps (which
// find the same records), and also after every row was read, and so kept, through the grid.
function assertWrittenAsRead(text, delim, label) {
  const records = scanRecords(scanned(text, delim));
  for (const step of [3, 1]) {
    const scan = scanned(text, delim, step);
    assert.equal(scanRecords(scan), records, `${label}, in steps of ${step}: records`);
    assert.equal(gridToCsv(compactGridFromScan(scan)), text, `${label}, in steps of ${step}`);
  }
  const grid = delimitedTextToGrid(text, delim);
  assert.equal(gridToCsv(grid), text, label);
  for (const row of grid) assert.ok(row.length >= 20);
  assert.equal(gridToCsv(grid), text, `${label}: every row read`);
}

// After grid[r][c] = value, the text is the read text but for record r, written anew with
// minimal quoting, its own number of fields (or up to column c) and its own line break. Gives
// the grid.
function assertOneRecordEdited(text, delim, r, c, value, label) {
  const scan = scanned(text, delim);
  const rows = parse(text, delim);
  const start = textOffset(scan, scan.starts[r]);
  const next = r + 1 < scan.count ? textOffset(scan, scan.starts[r + 1]) : text.length;
  let bodyEnd = next;
  if (r + 1 < scan.count) bodyEnd = next - 1 > start && text[next - 2] === '\r' ? next - 2 : next - 1;
  const fields = [...rows[r]];
  while (fields.length <= c) fields.push('');
  fields[c] = value;
  // An edit that leaves the record as it was changes nothing.
  const same = fields.every((field, i) => field === (rows[r][i] ?? ''));
  const expected = same
    ? text
    : text.slice(0, start) +
      fields.map((f) => csvField(f, delim)).join(delim) +
      text.slice(bodyEnd, next) +
      text.slice(next);

  const grid = delimitedTextToGrid(text, delim);
  grid[r][c] = value;
  const written = gridToCsv(grid);
  assert.equal(written, expected, label);
  if (!same) rows[r] = fields;
  assert.deepEqual(parse(written, delim), rows, `${label}: reads back`);
  return grid;
}

// The records of a text that are records of the file: a final line break makes an empty
// record after it, which is not one.
function fileRecords(text, delim) {
  const scan = scanned(text, delim);
  return text === '' ? 0 : scan.starts[scan.count - 1] === scan.bytes.length ? scan.count - 1 : scan.count;
}

test('an edited last record keeps its own final line break', () => {
  const cases = [
    ['a\r\nb\n', 'a\r\nx\n'],
    ['a\nb\r\n', 'a\nx\r\n'],
    ['a,b\r\n\r\nc\n', 'a,b\r\n\r\nx\n'],
  ];
  for (const [text, edited] of cases) {
    const grid = delimitedTextToGrid(text, ',');
    grid[fileRecords(text, ',') - 1][0] = 'x';
    assert.equal(gridToCsv(grid), edited, JSON.stringify(text));
  }
});

// Records of every kind a reader can get wrong, each ending once in LF and once in CR LF.
const RECORDS = [
  'a,b,c',
  ' a ,b',
  '"x,y",z',
  '"say ""hi""",q',
  '"l1\nl2",r',
  '"l1\r\nl2","r1"\r',
  'p\r',
  '""',
  '"",x',
  '" pad ",x',
  'a"b,c"',
  '"ab"cd ,e',
  'a\rb,c',
  ',a,,',
  ' a\u00a0,\tb\u2028,\ufeffc\r',
  '"q" ,w',
  '"plain",x',
  'é,ü,"ß, ö"',
  '\r',
  'x,\r',
  '"a\rb",c',
  Array.from({ length: 22 }, (_, i) => i + 1).join(','),
  '😀,x😀y,"\ufffd",\ufffd',
  '',
];
const RECORD_TEXT = RECORDS.map((r) => r + '\n').join('') + RECORDS.map((r) => r + '\r\n').join('');

const HARD_TEXTS = [
  ['empty text', ''],
  ['only LF', '\n'],
  ['only CR LF', '\r\n'],
  ['a lone CR', '\r'],
  ['empty lines', 'a\n\n\r\n\nb\n\n'],
  ['no final line break', 'a,b\r\nc,d'],
  ['spaces around fields', ' a , "b" ,\t"c"\t\n  "a" b ,c '],
  ['needless quotes', '"a","b"\r\n"","c"\r\n'],
  ['ragged rows', 'a,b,c\nd\n\ne,f,g,h\n'],
  ['an unclosed quote', 'x,"open,y\nz\nw'],
  ['an unclosed quote at the end', 'a\n"'],
  ['an unclosed quote holding the final line break', 'a\n"b\r\n'],
  ['every kind of record', RECORD_TEXT],
  ['every kind of record, no final line break, an unclosed quote', RECORD_TEXT + 'last,"open'],
];

test('text read into a grid is written back exactly as it was, in one scan or in steps', async () => {
  for (const [label, text] of HARD_TEXTS) assertWrittenAsRead(text, ',', label);
  assertWrittenAsRead('a\t" b\t"\t\r\n\t\n', '\t', 'tab-separated');
  assertWrittenAsRead(RECORD_TEXT.replace(/,/g, '\t'), '\t', 'every kind of record, tab-separated');
  for (const name of spectrumFiles()) assertWrittenAsRead(spectrumText(name), ',', name);

  // Copied records are encoded by the page's own UTF-8 writer.
  const text = RECORD_TEXT + 'a\ud800b,😀';
  const expected = utf8(text);
  for (const [way, grid] of readings(text, ',')) {
    assert.ok((await blobBytes(gridCsvBlob(grid))).equals(expected), way);
    assert.ok((await blobBytes(gridCsvBlob(grid, { bom: true }))).equals(Buffer.concat([BOM, expected])), way);
  }
});

test('after one edit only that record is written anew', () => {
  for (const [label, text] of HARD_TEXTS) {
    for (let r = 0; r < fileRecords(text, ','); r++) {
      assertOneRecordEdited(text, ',', r, r % 3, ['x', 'a,b', ''][r % 3], `${label}, record ${r}`);
    }
  }
  for (const name of spectrumFiles()) assertOneRecordEdited(spectrumText(name), ',', 1, 0, 'x "y"', name);
});

// Real-world shapes: a spreadsheet's export (BOM, CR LF, quoted numbers), a hand-kept list
// (ragged rows, spaces around fields, needless quotes, quoted line breaks, an empty line, no
// final line break), tab-separated measurements ending in empty lines, mixed and lone line
// breaks, an unclosed quote, and files in Windows-1252 and UTF-16, which are saved as UTF-8.
const FIXTURE_FILES = [
  ['bank-export.csv', 'utf-8', true],
  ['contacts.csv', 'utf-8', false],
  ['measurements.tsv', 'utf-8', false],
  ['mixed-breaks.csv', 'utf-8', false],
  ['unclosed-quote.csv', 'utf-8', false],
  ['windows-1252.csv', 'windows-1252', false],
  ['utf-16le.tsv', 'utf-16le', true],
];

test('real-world files are saved unedited as they were read, and edited one record at a time', async () => {
  for (const [name, encoding, bom] of FIXTURE_FILES) {
    const bytes = fs.readFileSync(path.join(FIXTURES, name));
    const file = decodeFileBytes(new Uint8Array(bytes));
    assert.deepEqual([file.encoding, file.bom], [encoding, bom], name);
    const delim = name.endsWith('.tsv') ? '\t' : ',';
    const saved = encoding === 'utf-8' ? bytes : Buffer.concat([bom ? BOM : Buffer.alloc(0), utf8(file.text)]);
    for (const [way, grid] of readings(file.text, delim)) {
      assert.ok((await blobBytes(gridCsvBlob(grid, file))).equals(saved), `${name}, ${way}`);
    }
    assertWrittenAsRead(file.text, delim, name);
    for (let r = 0; r < fileRecords(file.text, delim); r++) {
      const grid = assertOneRecordEdited(file.text, delim, r, 1, 'edited, "once"', `${name}, record ${r}`);
      const written = Buffer.concat([bom ? BOM : Buffer.alloc(0), utf8(gridToCsv(grid))]);
      assert.ok((await blobBytes(gridCsvBlob(grid, file))).equals(written), `${name}, record ${r}: file`);
    }
  }
  const names = fs.readdirSync(FIXTURES).sort();
  assert.deepEqual(names, FIXTURE_FILES.map(([name]) => name).sort(), 'every fixture is listed');
});

// Seeded, so that a failure names a text that can be replayed: up to 14 pieces each.
function randomTexts(seed, count) {
  const next = random(seed);
  const pieces = ['a', 'b', ' ', '"', '""', ',', '\t', '\n', '\r', '\r\n', '\u00a0', 'é', '😀', '\ufffd'];
  return Array.from({ length: count }, () =>
    Array.from({ length: Math.floor(next() * 15) }, () => pieces[Math.floor(next() * pieces.length)]).join(''),
  );
}

test('any text is written back as read, and after one edit changes only in that record', async () => {
  const values = ['x', 'a,b', ' "q" ', '', 'l1\r\nl2', '\t'];
  for (const [i, text] of randomTexts(7, 400).entries()) {
    const delim = i % 4 === 0 ? '\t' : ',';
    const label = `text ${i}: ${JSON.stringify(text)}`;
    assertWrittenAsRead(text, delim, label);
    const records = fileRecords(text, delim);
    if (records > 0) assertOneRecordEdited(text, delim, i % records, i % 3, values[i % values.length], label);
    if (i % 40 === 0) {
      const bytes = await blobBytes(gridCsvBlob(delimitedTextToGrid(text, delim), { bom: true }));
      assert.ok(bytes.equals(Buffer.concat([BOM, utf8(text)])), `${label}: file`);
    }
  }
});

test('a file longer than one part of the saved file is saved unedited as it was read', async () => {
  // The run of unchanged records is copied in parts of CSV_PART_BYTES bytes, and the
  // boundaries fall among characters of every UTF-8 length.
  const text = 'row,é€😀 x\n'.repeat(Math.ceil((2.01 * CSV_PART_BYTES) / 18));
  const bytes = await blobBytes(gridCsvBlob(delimitedTextToGrid(text, ',')));
  assert.equal(bytes.length, utf8(text).length);
  assert.ok(bytes.equals(utf8(text)));
});
