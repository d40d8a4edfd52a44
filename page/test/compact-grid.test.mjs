// The compact grid of large texts: it reads exactly as the small reader reads, writes the same
// CSV, and behaves as a list of rows to every reader and writer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { loadCore, plain } from './load-page.mjs';

const {
  parseDelimitedText,
  padGrid,
  delimitedTextToGrid,
  startRecordScan,
  continueRecordScan,
  compactGridFromScan,
  delimitedTextToCompactGrid,
  compactGridStores,
  COMPACT_GRID_MIN_CHARS,
  gridRowAt,
  setGridCell,
  forEachGridRow,
  gridToCsv,
  gridCsvBlob,
  writeGridCsv,
  csvLine,
  arrayToHtmlTable,
} = loadCore();

const smallGrid = (text, delim) => padGrid(parseDelimitedText(text, delim));

// `step` scans that many characters at a time, as opening a large file does in larger steps.
function compactGrid(text, delim, step = text.length) {
  const scan = startRecordScan(text, delim);
  while (!scan.done) continueRecordScan(scan, Math.min(text.length, scan.pos + step));
  return compactGridFromScan(scan);
}

// Rows as text, read without keeping them; a compact grid and a list compare equal.
const rowsJson = (grid) => JSON.stringify(Array.from({ length: grid.length }, (_, r) => gridRowAt(grid, r)));
const blobBytes = async (blob) => Buffer.from(await blob.arrayBuffer());

function firstDifferentRow(grid, expected) {
  for (let r = 0; r < Math.max(grid.length, expected.length); r++) {
    if (JSON.stringify(gridRowAt(grid, r)) !== JSON.stringify(expected[r])) return r;
  }
  return -1;
}

// Both readers on one text: the same rows, the same CSV and, if `file`, the same file (whose
// copied records are encoded by the page's own UTF-8 writer, so it is worth checking where the
// text is not ASCII). The compact grid is written before anything reads its rows, so that
// untouched records go out as copies.
async function assertSameReading(text, delim, label, { step = text.length, file = false } = {}) {
  const expected = smallGrid(text, delim);
  const grid = compactGrid(text, delim, step);
  const csv = expected.map(csvLine).join('\n');
  assert.equal(gridToCsv(grid), csv, `${label}: CSV`);
  if (file) assert.ok((await blobBytes(gridCsvBlob(grid))).equals(Buffer.from(csv)), `${label}: file`);
  assert.equal(grid.length, expected.length, `${label}: rows`);
  assert.equal(firstDifferentRow(grid, expected), -1, `${label}: first different row`);
}

// Records of every kind the readers must agree on, each ending once in LF and once in CR LF.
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
  '😀,x😀y,"\ud800",\udc00',
  '',
];
const RECORD_TEXT = RECORDS.map((r) => r + '\n').join('') + RECORDS.map((r) => r + '\r\n').join('');

test('both readers read hard texts alike, in one scan or in steps', async () => {
  const cases = [
    ['quotes', 'a,"b",c\n"d","e,f"'],
    ['doubled quotes', '"say ""hi""",""""\n"""",x'],
    ['quoted LF and CR LF', '"l1\nl2","r1\r\nr2"\nnext'],
    ['CR LF records', 'a,b\r\nc,d\r\n'],
    ['a lone CR', 'a\rb,c\r'],
    ['an unclosed quote', 'x,"open,y\nz\nw'],
    ['an unclosed quote at the end', 'a\n"'],
    ['an unclosed quote after doubled quotes', '"a""b\nc'],
    ['spaces around quoted fields', 'a, "b,c" ,d\n\t"x"\t\n  "a" b ,c'],
    ['text after a closing quote', '"ab"cd ,e\n"q" ,w\n"x"y'],
    ['a quote inside an unquoted field', 'a"b,c"\nd'],
    ['empty fields and records', ',a,,\n,\n\n'],
    ['empty quoted fields', '"",x\n""'],
    ['ragged rows', 'a,b,c\nd\n\ne,f,g,h'],
    ['white space', ' a\u00a0,\tb\u2028,\ufeffc\r\n \n'],
    ['empty text', ''],
    ['only LF', '\n'],
    ['a final LF', 'a,b\n'],
    ['no final LF', 'a,b'],
    ['wider than 20 columns', 'a,'.repeat(24) + 'z\n1'],
    ['more than 50 rows', 'r\n'.repeat(60)],
    ['every kind of record', RECORD_TEXT],
    ['every kind of record, no final LF, an unclosed quote', RECORD_TEXT + 'last,"open'],
  ];
  for (const [label, text] of cases) {
    await assertSameReading(text, ',', label, { file: /[^\0-\x7f]/.test(text) });
    await assertSameReading(text, ',', `${label}, in steps`, { step: 3 });
  }
  const tabbed = [
    ['tab-separated', 'a\tb,c\t "d\te" \n1\t\t\n'],
    ['every kind of record, tab-separated', RECORD_TEXT.replace(/,/g, '\t')],
  ];
  for (const [label, text] of tabbed) await assertSameReading(text, '\t', label, { file: true });

  const spectrum = path.dirname(createRequire(import.meta.url).resolve('csv-spectrum/package.json'));
  for (const name of fs.readdirSync(path.join(spectrum, 'csvs'))) {
    const text = fs.readFileSync(path.join(spectrum, 'csvs', name), 'utf8');
    await assertSameReading(text, ',', name, { file: /[^\0-\x7f]/.test(text) });
  }
});

// Seeded, so that a failure names a text that can be replayed: up to 12 pieces each.
function randomTexts(seed, count) {
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pieces = ['a', 'b', ' ', '"', '""', ',', '\t', '\n', '\r', '\r\n', '\u00a0', 'é'];
  return Array.from({ length: count }, () =>
    Array.from({ length: Math.floor(next() * 13) }, () => pieces[Math.floor(next() * pieces.length)]).join(''),
  );
}

test('both readers read any text alike', async () => {
  for (const [i, text] of randomTexts(7, 400).entries()) {
    const delim = i % 4 === 0 ? '\t' : ',';
    await assertSameReading(text, delim, `text ${i}: ${JSON.stringify(text)}`, { file: i % 40 === 0 });
  }
});

test('a text of 1,000,000 characters or more reads as a compact grid, the same as a small one', async () => {
  const threshold = 'a'.repeat(COMPACT_GRID_MIN_CHARS);
  assert.equal(compactGridStores.has(delimitedTextToGrid(threshold.slice(1), ',')), false);
  assert.equal(compactGridStores.has(delimitedTextToGrid(threshold, ',')), true);

  // Long fields keep both readings quick: a quoted one full of delimiters and line ends.
  const long = '"' + 'quoted, kept\r\n'.repeat(COMPACT_GRID_MIN_CHARS / 14) + '"';
  const text = RECORD_TEXT + long + ',x\n' + RECORD_TEXT + 'last,"open';
  const grid = delimitedTextToGrid(text, ',');
  assert.ok(compactGridStores.has(grid));
  assert.ok(Array.isArray(grid));
  const expected = smallGrid(text, ',');
  assert.equal(grid.length, expected.length);
  assert.equal(rowsJson(grid), JSON.stringify(expected));
  const csv = expected.map(csvLine).join('\n');
  assert.equal(gridToCsv(grid), csv);
  assert.ok((await blobBytes(gridCsvBlob(grid))).equals(Buffer.from(csv)));
});

test('a compact grid is a list of rows: reads, writes and length changes last', () => {
  const grid = compactGrid('h1,h2\n' + Array.from({ length: 60 }, (_, i) => `${i},v${i}`).join('\n'), ',');
  const empty = Array(20).fill('');
  const row = (...cells) => [...cells, ...empty].slice(0, 20);
  assert.ok(Array.isArray(grid));
  assert.equal(grid.length, 61);
  assert.deepEqual(plain(grid[0]), row('h1', 'h2'));
  assert.equal(grid[5], grid[5], 'a row read is kept');
  assert.deepEqual([5 in grid, 61 in grid, 'length' in grid], [true, false, true]);
  assert.deepEqual(plain(grid.slice(1, 3)), [row('0', 'v0'), row('1', 'v1')]);
  assert.deepEqual(plain(grid.map((r) => r[1]).slice(0, 3)), ['h2', 'v0', 'v1']);

  grid[3][1] = 'changed';
  assert.equal(setGridCell(grid, 4, 0, 'set'), true);
  grid[6] = ['whole'];
  grid[7] = 'not a row';
  assert.equal(setGridCell(grid, 7, 0, 'x'), false);
  assert.deepEqual(
    [grid[3][1], gridRowAt(grid, 4)[0], plain(grid[6]), grid[7]],
    ['changed', 'set', ['whole'], 'not a row'],
  );
  const lines = gridToCsv(grid).split('\n');
  assert.deepEqual(lines.slice(3, 8), [
    '2,changed' + ','.repeat(18),
    'set,v3' + ','.repeat(18),
    '4,v4' + ','.repeat(18),
    'whole',
    'not a row',
  ]);

  grid[20][0] = 'far';
  grid.length = 10;
  assert.deepEqual([grid.length, grid[10], 10 in grid], [10, undefined, false]);
  assert.equal(gridToCsv(grid).split('\n').length, 10);
  grid.length = 30;
  assert.deepEqual(plain(grid[20]), empty, 'rows past a cut come back empty, neither kept nor read from the text');
  assert.deepEqual(plain(grid[6]), ['whole'], 'a kept row before the cut stays');
  grid.push(['new']);
  assert.deepEqual([grid.length, plain(grid[30])], [31, ['new']]);
  assert.equal(gridToCsv(grid).split('\n').at(-1), 'new');
});

test('viewing, saving and exporting a compact grid keep no row', async () => {
  const grid = compactGrid('a,b\n"c,d",e\n', ',');
  const store = compactGridStores.get(grid);
  gridToCsv(grid);
  await gridCsvBlob(grid).arrayBuffer();
  assert.equal(
    arrayToHtmlTable(grid),
    '<table><tr><th>a</th><th>b</th>' +
      '<th></th>'.repeat(18) +
      '</tr><tr><td>c,d</td><td>e</td>' +
      '<td></td>'.repeat(18) +
      '</tr></table>',
  );
  let visited = 0;
  forEachGridRow(grid, (row) => (visited += row.length === 20 ? 1 : 0));
  assert.deepEqual([visited, gridRowAt(grid, 1)[0], store.kept.size], [50, 'c,d', 0]);
});

test('saving copies a record that is its own CSV form, and writes every other row', () => {
  const records = [
    ['a,b', 'copy'],
    ['"x,y",z', 'copy'],
    ['"say ""hi""",q', 'copy'],
    ['"l1\nl2",r', 'copy'],
    ['" ",x', 'copy'], // quoted for its white space
    ['c\r', 'copy'],
    ['"ab",c', 'write'], // quoted without need
    [' a,b', 'write'], // trimmed on reading
    ['a ,b', 'write'],
    ['"a"b,c', 'write'],
    ['a"b,c', 'write'], // a quote written doubled
    ['edited,row', 'write'],
    ['a\rb', 'write'], // a CR is written quoted
    ['', 'copy'],
  ];
  const grid = compactGrid(records.map((r) => r[0]).join('\n'), ',');
  grid[records.findIndex(([record]) => record === 'edited,row')][0] = 'changed';
  const ways = [];
  writeGridCsv(grid, {
    text: () => ways.push('write'),
    slice: () => ways.push('copy'),
    commas: () => {},
    lineEnd: () => {},
  });
  assert.deepEqual(
    ways.slice(0, records.length).map((way, r) => `${JSON.stringify(records[r][0])} ${way}`),
    records.map(([record, way]) => `${JSON.stringify(record)} ${way}`),
  );
  assert.ok(
    ways.slice(records.length).every((way) => way === 'write'),
    'the rows that pad the grid',
  );

  const tabbed = compactGrid('a\tb\nc\td', '\t');
  const tabWays = [];
  writeGridCsv(tabbed, {
    text: () => tabWays.push('write'),
    slice: () => tabWays.push('copy'),
    commas() {},
    lineEnd() {},
  });
  assert.ok(
    tabWays.every((way) => way === 'write'),
    'a tab-separated record is never its CSV form',
  );
});

test('the stepped open reports progress and can be cancelled', async () => {
  const progress = [];
  const grid = await delimitedTextToCompactGrid(
    'a,b\nc',
    ',',
    async (p) => progress.push(p),
    () => false,
  );
  assert.deepEqual([progress, plain(grid[1]).slice(0, 2)], [[1], ['c', '']]);
  assert.equal(
    await delimitedTextToCompactGrid(
      'a,b\nc',
      ',',
      async () => {},
      () => true,
    ),
    null,
  );
});
