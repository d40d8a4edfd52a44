// Comma- and tab-separated text: reading with RFC 4180 quoting, the padded grid, writing CSV
// text and its UTF-8 file, and the round trip between them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { loadCore, plain } from './load-page.mjs';

const {
  parseDelimitedText,
  parseCSVRow,
  delimitedTextToGrid,
  csvField,
  csvLine,
  gridToCsv,
  gridCsvBlob,
  encodeUtf8Into,
  CSV_PART_BYTES,
} = loadCore();

const parse = (text, delim = ',') => plain(parseDelimitedText(text, delim));
const utf8 = (text) => Buffer.from(new TextEncoder().encode(text));
const blobBytes = async (blob) => Buffer.from(await blob.arrayBuffer());

function padded(rows, columns = 20, minRows = 50) {
  const grid = rows.map((row) => [...row, ...Array(columns - row.length).fill('')]);
  while (grid.length < minRows) grid.push(Array(columns).fill(''));
  return grid;
}

test('records and fields follow RFC 4180 quoting', () => {
  const cases = [
    ['white space around a quoted field', 'a, "b,c" ,d', [['a', 'b,c', 'd']]],
    ['doubled quotes are one quote', '"say ""hi""",x', [['say "hi"', 'x']]],
    ['line breaks inside quotes', '"l1\nl2","r1\r\nr2"\nnext', [['l1\nl2', 'r1\r\nr2'], ['next']]],
    ['quoted text is not trimmed', '" pad ",x', [[' pad ', 'x']]],
    ['an empty quoted field', '"",""""', [['', '"']]],
    ['a quote inside an unquoted field', 'a"b,c"', [['a"b', 'c"']]],
    ['text after the closing quote is kept', '"ab"cd ,e', [['abcd', 'e']]],
    ['text after a closing quote is trimmed up to the line end', '"ab" cd \r\nx', [['abcd'], ['x']]],
    ['an unclosed quote keeps the rest of the text', 'x,"open,y\nz', [['x', 'open,y\nz']]],
    ['a lone CR stays in its field', 'a\rb,c', [['a\rb', 'c']]],
    ['CR LF ends a record', 'a\r\nb', [['a'], ['b']]],
    ['a CR after a closing quote is trimmed', '"a"\r\nb', [['a'], ['b']]],
    ['empty fields', ',a,,', [['', 'a', '', '']]],
    ['empty records', 'a\n\n\nb', [['a'], [''], [''], ['b']]],
    ['ragged rows stay ragged', 'a,b,c\nd\ne,f', [['a', 'b', 'c'], ['d'], ['e', 'f']]],
    ['unquoted fields are trimmed of every kind of white space', ' a\u00a0,\tb\u2028,\ufeffc\r', [['a', 'b', 'c']]],
    ['a zero-width space is not white space', '\u200ba', [['\u200ba']]],
    ['a final LF gives an empty record', 'a\n', [['a'], ['']]],
    ['empty text', '', [['']]],
    ['surrogate pairs and lone surrogates pass through', '😀,"\ud800",\udc00', [['😀', '\ud800', '\udc00']]],
  ];
  for (const [label, text, rows] of cases) assert.deepEqual(parse(text), rows, label);
  assert.deepEqual(parse('a\tb,c\t "d\te" \n1', '\t'), [['a', 'b,c', 'd\te'], ['1']], 'tab-separated');
  assert.deepEqual(parse('\t\t', '\t'), [['', '', '']], 'tab-separated empty fields');
});

test('parseCSVRow gives the first record only', () => {
  assert.deepEqual(plain(parseCSVRow('a,"b\nc",d\ne,f', ',')), ['a', 'b\nc', 'd']);
  assert.deepEqual(plain(parseCSVRow('', ',')), ['']);
  assert.deepEqual(plain(parseCSVRow('x\ty', '\t')), ['x', 'y']);
});

test('the csv-spectrum cases read as their JSON says', () => {
  const spectrum = path.dirname(createRequire(import.meta.url).resolve('csv-spectrum/package.json'));
  // location_coordinates is left out: its JSON does not match its own CSV (another phone number).
  const names = fs.readdirSync(path.join(spectrum, 'csvs')).filter((f) => f !== 'location_coordinates.csv');
  assert.ok(names.length >= 10);
  for (const name of names) {
    const text = fs.readFileSync(path.join(spectrum, 'csvs', name), 'utf8');
    const expected = JSON.parse(fs.readFileSync(path.join(spectrum, 'json', name.replace(/\.csv$/, '.json')), 'utf8'));
    const [header, ...records] = parse(text).filter((r) => !(r.length === 1 && r[0] === ''));
    const objects = records.map((r) => Object.fromEntries(header.map((key, i) => [key, r[i]])));
    assert.deepEqual(objects, expected, name);
  }
});

test('a read grid has at least 50 rows and 20 columns, every row as wide as the widest', () => {
  assert.deepEqual(plain(delimitedTextToGrid('', ',')), padded([]));
  assert.deepEqual(plain(delimitedTextToGrid('a,b\r\n"c\rd"\n', ',')), padded([['a', 'b'], ['c\rd'], ['']]));
  assert.deepEqual(plain(delimitedTextToGrid('a\tb', '\t')), padded([['a', 'b']]));

  const wide = plain(delimitedTextToGrid(['f,'.repeat(24) + 'last', 'a,b', ''].join('\n'), ','));
  assert.equal(wide.length, 50);
  assert.ok(wide.every((r) => r.length === 25));
  assert.equal(wide[0][24], 'last');

  const long = plain(delimitedTextToGrid(Array.from({ length: 70 }, (_, i) => `row${i}`).join('\n') + '\n', ','));
  assert.equal(long.length, 71);
  assert.equal(long[69][0], 'row69');
  assert.deepEqual(long[70], Array(20).fill(''));
});

test('csvField quotes exactly what the reader would otherwise change', () => {
  const cases = [
    ['', ''],
    ['plain', 'plain'],
    ['in side', 'in side'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['"', '""""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\rin', '"cr\rin"'],
    [' pad', '" pad"'],
    ['pad\t', '"pad\t"'],
    ['\u00a0nbsp', '"\u00a0nbsp"'],
    ['tab\tinside', 'tab\tinside'],
    ['é😀', 'é😀'],
  ];
  for (const [text, field] of cases) {
    assert.equal(csvField(text), field, JSON.stringify(text));
    assert.deepEqual(parse(field), [[text]], `${JSON.stringify(text)} reads back`);
  }
});

test('csvLine writes any cell value as its text, and a lone value as a row of one', () => {
  assert.equal(
    csvLine(['a,b', 7, true, null, undefined, [1, 'a'], { k: 1 }]),
    '"a,b",7,true,null,,"[1,""a""]","{""k"":1}"',
  );
  assert.equal(csvLine('x,y'), '"x,y"');
  assert.equal(csvLine([]), '');
});

test('gridToCsv joins rows with LF, with no final line end', () => {
  const cases = [
    ['one cell', [['x']], 'x'],
    ['rows', [['a', 'b'], ['c']], 'a,b\nc'],
    ['empty rows', [[], ['']], '\n'],
    ['a row that is not a list', [['a'], 'b,c'], 'a\n"b,c"'],
    ['no rows', [], ''],
    // Only script can make these.
    ['a hole', [['a'], , ['c']], 'a\n\nc'], // eslint-disable-line no-sparse-arrays
    ['not a list', 'a,b', ''],
  ];
  for (const [label, grid, csv] of cases) assert.equal(gridToCsv(grid), csv, label);
});

test('the CSV file holds the UTF-8 of the CSV text, lone surrogates as U+FFFD', async () => {
  const cases = [
    [
      ['plain', ' edge ', 'é€😀'],
      ['"q"', '\ud800', 'x\udc00y'],
    ],
    [[]],
    // Parts: a row that does not fit in what is left of one starts the next; a row that
    // may not fit in a part at all goes on its own.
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
});

test('encodeUtf8Into writes the bytes TextEncoder writes for the same characters', () => {
  const cases = [
    ['ascii', 'abc', 0, 3],
    ['two, three and four bytes', 'é€😀', 0, 4],
    ['a lone high surrogate', 'a\ud800b', 0, 3],
    ['a lone low surrogate', 'a\udc00b', 0, 3],
    ['a pair the wrong way round', '\udc00\ud800', 0, 2],
    ['a high surrogate last', 'x\ud83d', 0, 2],
    ['a pair cut by the end', 'a😀', 0, 2],
    ['a pair cut by the start', '😀b', 1, 3],
    ['a middle part', 'xxé€yy', 2, 4],
    ['nothing', 'abc', 1, 1],
  ];
  for (const [label, text, start, end] of cases) {
    const bytes = new Uint8Array(3 * text.length + 2).fill(0xaa);
    const at = encodeUtf8Into(text, start, end, bytes, 1);
    const expected = utf8(text.slice(start, end));
    assert.equal(at, 1 + expected.length, label);
    assert.ok(Buffer.from(bytes.subarray(1, at)).equals(expected), label);
    assert.equal(bytes[0], 0xaa, `${label}: nothing before the position`);
  }
});

// Seeded, so that a failure names a grid that can be replayed: 1 to 5 rows of the same 1 to 5
// columns, each cell up to 4 pieces that quoting and trimming have to get right.
function randomGrids(seed, count) {
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pieces = ['a', 'b c', ' ', '"', ',', '\n', '\r', '\r\n', '\t', '\u00a0', '\u2028', 'é', '""', 'x,"y"'];
  const cell = () =>
    Array.from({ length: Math.floor(next() * 5) }, () => pieces[Math.floor(next() * pieces.length)]).join('');
  return Array.from({ length: count }, () => {
    const columns = 1 + Math.floor(next() * 5);
    return Array.from({ length: 1 + Math.floor(next() * 5) }, () => Array.from({ length: columns }, cell));
  });
}

test('any grid of strings written as CSV reads back identical', () => {
  for (const [i, grid] of randomGrids(20261214, 500).entries()) {
    assert.deepEqual(parse(gridToCsv(grid)), grid, `grid ${i}: ${JSON.stringify(grid)}`);
  }
});
