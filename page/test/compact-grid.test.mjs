// The grid of a read file: the file's text and where its records are, which behaves as a list of
// rows to every reader and writer, decodes rows only when they are read, and saves by copying
// every record nobody changed and writing the changed ones anew.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyCompactGridLayout,
  arrivedAsUtf8Text,
  arrivedScan,
  compactGridCell,
  compactGridRow,
  compactGridStores,
  continueArrivingScan,
  delimitedTextToCompactGrid,
  gridShownRowAt,
  longRecordsShown,
  readRecordFields,
  startArrivingScan,
  utf8Bytes,
  visitCompactColumn,
} from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { gridCsvBlob, gridToCsv, writeGridCsv } from '../core/delimited-writer.js';
import { insertGridColumns, insertGridRows, reorderGridRows } from '../core/grid-edits.js';
import { forEachGridRow, gridRowAt, setGridCell } from '../core/grid-model.js';
import { arrayToHtmlTable } from '../core/html-export.js';
import { shownCellText } from '../core/size-limits.js';
import { plain } from './plain.mjs';

const PageInt32Array = Int32Array;

const empty = Array(20).fill('');
const row = (...cells) => [...cells, ...empty].slice(0, Math.max(20, cells.length));

// What writing a grid hands out: copies of the file's bytes (as text), and text written anew.
function writtenPieces(grid) {
  const copied = [];
  const written = [];
  writeGridCsv(grid, {
    text: (text) => written.push(text),
    bytes: (bytes) => copied.push(new TextDecoder().decode(bytes)),
  });
  return { copied: copied.join(''), written: written.join(''), slices: copied.length };
}

test('a read grid is a list of rows: reads, writes and length changes last', () => {
  const grid = delimitedTextToGrid('h1,h2\n' + Array.from({ length: 60 }, (_, i) => `${i},v${i}`).join('\n'), ',');
  assert.ok(Array.isArray(grid));
  assert.equal(grid.length, 61);
  assert.deepEqual(plain(grid[0]), row('h1', 'h2'));
  assert.equal(grid[5], grid[5], 'a row read is kept');
  assert.deepEqual([5 in grid, 61 in grid, 'length' in grid], [true, false, true]);
  assert.deepEqual(plain(grid.slice(1, 3)), [row('0', 'v0'), row('1', 'v1')]);
  assert.deepEqual(plain(grid.map((r) => r[1]).slice(0, 3)), ['h2', 'v0', 'v1']);
  assert.deepEqual(Object.keys(grid).slice(0, 3), ['0', '1', '2']);

  grid[3][1] = 'changed';
  assert.equal(setGridCell(grid, 4, 0, 'set'), true);
  grid[6] = ['whole'];
  grid[7] = 'not a row';
  assert.equal(setGridCell(grid, 7, 0, 'x'), false);
  assert.deepEqual(
    [grid[3][1], gridRowAt(grid, 4)[0], plain(grid[6]), grid[7]],
    ['changed', 'set', ['whole'], 'not a row'],
  );
  // Each changed record keeps its own two fields.
  assert.deepEqual(gridToCsv(grid).split('\n').slice(2, 9), [
    '1,v1',
    '2,changed',
    'set,v3',
    '4,v4',
    'whole,',
    'not a row,',
    '7,v7',
  ]);

  grid[20][0] = 'far';
  grid.length = 10;
  assert.deepEqual([grid.length, grid[10], 10 in grid], [10, undefined, false]);
  grid.length = 30;
  assert.deepEqual(plain(grid[20]), empty, 'rows past a cut come back empty, neither kept nor read from the text');
  assert.deepEqual(plain(grid[6]), ['whole'], 'a kept row before the cut stays');
  grid.push(['new']);
  assert.deepEqual([grid.length, plain(grid[30])], [31, ['new']]);
  assert.equal(gridToCsv(grid).split('\n').at(-1), 'new');
});

test('a read grid cut shorter writes only the rows it kept', () => {
  const lines = ['h1,h2', ...Array.from({ length: 60 }, (_, i) => `${i},v${i}`)];
  const grid = delimitedTextToGrid(lines.join('\n'), ',');
  grid.length = 10;
  assert.deepEqual(gridToCsv(grid).replace(/\n$/, '').split('\n'), lines.slice(0, 10));
  grid.length = 30;
  grid.push(['new']);
  assert.deepEqual(gridToCsv(grid).split('\n'), [...lines.slice(0, 10), ...Array(20).fill(''), 'new']);
});

test('viewing, saving and exporting a read grid keep no row', async () => {
  const grid = delimitedTextToGrid('a,b\n"c,d",e\n', ',');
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

test('saving copies the records nobody changed from the text and writes only the changed ones', () => {
  const text = 'a,b\r\n"c\nd", e\r\nf\r\ng\th,i\r\n';
  const grid = delimitedTextToGrid(text, ',');
  assert.deepEqual(writtenPieces(grid), { copied: text, written: '', slices: 1 }, 'unedited: one copy');
  for (let r = 0; r < grid.length; r++) grid[r][0] += '';
  assert.deepEqual(writtenPieces(grid), { copied: text, written: '', slices: 1 }, 'every row read and put back');

  grid[2][1] = 'x';
  assert.deepEqual(writtenPieces(grid), {
    copied: 'a,b\r\n"c\nd", e\r\ng\th,i\r\n',
    written: 'f,x\r\n',
    slices: 2,
  });

  const tabbed = delimitedTextToGrid('a\t"b"\nc,d\te\n', '\t');
  assert.deepEqual(writtenPieces(tabbed), { copied: 'a\t"b"\nc,d\te\n', written: '', slices: 1 });
  tabbed[0][0] = 'x,y';
  assert.deepEqual(writtenPieces(tabbed), { copied: 'c,d\te\n', written: 'x,y\tb\n', slices: 1 });
});

test('a last record that ends in a CR keeps it when a row comes after it, in order or moved', () => {
  const cells = (grid) =>
    plain(Array.from({ length: grid.length }, (_, r) => gridRowAt(grid, r).filter((c) => c !== '')));
  const cases = [
    ['a row below', (grid) => (insertGridRows(grid, 2, 1), setGridCell(grid, 2, 0, 'z')), [['x'], ['a', 'b\r'], ['z']]],
    ['rows moved', (grid) => reorderGridRows(grid, 0, [1, 0]), [['a', 'b\r'], ['x']]],
  ];
  for (const [what, edit, expected] of cases) {
    const grid = delimitedTextToGrid('x\na,b\r', ',');
    edit(grid);
    assert.deepEqual(cells(delimitedTextToGrid(gridToCsv(grid), ',')).slice(0, expected.length), expected, what);
  }
});

test('a column read in stretches of records gives every cell that reading it row by row gives', async () => {
  // Megabytes, so that the column is read in several stretches; quoted line breaks, CRLF and
  // non-ASCII text move the records' places in the text away from their places in the bytes.
  const lines = ['id,name,note'];
  for (let i = 0; i < 60000; i++) {
    const name = i % 5 === 0 ? `"Émile, ${i}"` : i % 7 === 0 ? `"two\nlines ${i}"` : `näme ${i}`;
    lines.push(i % 11 === 0 ? `${i},${name}` : `${i},${name},"say ""${i}"""${i % 3 === 0 ? '\r' : ''}`);
  }
  const grid = delimitedTextToGrid(lines.join('\n') + '\n', ',');
  const store = compactGridStores.get(grid);
  assert.ok(store, 'kept as bytes');
  grid[4][1] = 'edited';
  const readAll = async (what) => {
    for (const column of [0, 1, 2, 5]) {
      // The same column read record by record, of rows 3.. only: every row once.
      const visited = new Map();
      await visitCompactColumn(
        store,
        column,
        3,
        grid.length,
        (i, text, start, end) => {
          if (visited.has(i + 3)) assert.fail(`${what}: row ${i + 3} visited twice`);
          visited.set(i + 3, text.slice(start, end));
        },
        async () => {},
      );
      assert.equal(visited.size, grid.length - 3, what);
      for (let r = 0; r < grid.length; r++) {
        // The whole row decoded, which reads its fields by another way.
        const expected = compactGridRow(store, r)[column];
        for (const got of [compactGridCell(store, r, column), r >= 3 ? visited.get(r) : expected]) {
          if (got !== expected)
            assert.fail(`${what}, row ${r}, column ${column}: ${JSON.stringify(got)} ≠ ${JSON.stringify(expected)}`);
        }
      }
    }
  };
  await readAll('in the file’s order');
  insertGridRows(grid, 30000, 2);
  await readAll('rows inserted');
  reorderGridRows(
    grid,
    100,
    Array.from({ length: 50000 }, (_, i) => 100 + ((i * 7919) % 50000)),
  );
  await readAll('rows moved');
  insertGridColumns(grid, 1, 1);
  await readAll('a column inserted');
  // A layout from elsewhere may show one record in two rows.
  const order = PageInt32Array.from({ length: grid.length }, (_, r) => (r < 10 ? 5 : r < store.scanned ? r : -1));
  assert.ok(applyCompactGridLayout(grid, { order, fieldMap: store.fieldMap, columns: store.columns }));
  await readAll('a record shown twice');
});

test('an edit writes its record anew, in the file’s delimiter and line break', () => {
  const cases = [
    // label, text, [row, column, value], saved text
    ['a field', 'a,b\nc,d\n', [0, 1, 'x'], 'a,x\nc,d\n'],
    ['CR LF stays CR LF', 'a,b\r\nc,d\r\n', [1, 0, 'x'], 'a,b\r\nx,d\r\n'],
    ['the record’s own line break', 'a\r\nb\nc\r\n', [1, 0, 'x'], 'a\r\nx\nc\r\n'],
    ['needless quotes go only in that record', '"a","b"\n"c","d"', [0, 0, 'x'], 'x,b\n"c","d"'],
    ['spaces stay, in that record too', ' a , b \n c ', [0, 0, 'x'], 'x, b \n c '],
    ['a field that needs quotes', 'a,b', [0, 1, 'say "hi", ok'], 'a,"say ""hi"", ok"'],
    ['fields of the record that need them', '"a\rb",c\n', [0, 1, 'x'], '"a\rb",x\n'],
    ['tab-separated: a comma is text', 'a\tb\nc\td', [0, 1, 'x,y'], 'a\tx,y\nc\td', '\t'],
    ['tab-separated: a tab is quoted', 'a\tb', [0, 0, 'x\ty'], '"x\ty"\tb', '\t'],
    ['the record keeps its fields', 'a\nb,c,d\n', [0, 0, 'x'], 'x\nb,c,d\n'],
    ['an edit past them adds fields up to it', 'a\nb,c,d\n', [0, 2, 'x'], 'a,,x\nb,c,d\n'],
    ['past the padding columns', 'a', [0, 24, 'x'], 'a' + ','.repeat(24) + 'x'],
    ['a cleared field', 'a,b\n', [0, 1, ''], 'a,\n'],
    ['a value put back leaves the record as it was', '"a" ,b\n', [0, 1, 'b'], '"a" ,b\n'],
    ['quoted line breaks elsewhere', '"l1\r\nl2",a\r\nb,c\r\n', [1, 1, 'x'], '"l1\r\nl2",a\r\nb,x\r\n'],
    ['the last record, no final line break', 'a\nb', [1, 0, 'x'], 'a\nx'],
    ['the empty row after the final line break', 'a\r\nb\r\n', [2, 1, 'x'], 'a\r\nb\r\n,x\r\n'],
    ['further down: empty records between', 'a\nb\n', [4, 0, 'x'], 'a\nb\n\n\nx\n'],
    ['further down, no final line break', 'a,b', [2, 0, 'x'], 'a,b\n\nx'],
    ['empty text', '', [0, 0, 'x'], 'x'],
    ['empty text, further down', '', [1, 1, 'x'], '\n,x'],
    ['an unclosed quote', 'a\n"b,c\n', [1, 0, 'x'], 'a\nx'],
    ['beside an unclosed quote', 'a\n"b,c\n', [1, 1, 'x'], 'a\n"b,c\n",x'],
  ];
  for (const [label, text, [r, c, value], saved, delim = ','] of cases) {
    const grid = delimitedTextToGrid(text, delim);
    grid[r][c] = value;
    assert.equal(gridToCsv(grid), saved, label);
  }
});

test('rows and columns that only pad the view are never written', () => {
  const grid = delimitedTextToGrid('a,b\nc\n', ',');
  for (let r = 0; r < grid.length; r++) for (let c = 0; c < 20; c++) grid[r][c] += '';
  grid[40][19] = '';
  assert.equal(gridToCsv(grid), 'a,b\nc\n');
  grid[1][3] = 'x';
  assert.equal(gridToCsv(grid), 'a,b\nc,,,x\n');
});

test('replacing a row keeps the record’s own number of fields', () => {
  const grid = delimitedTextToGrid('a,b,c\nd,e\n', ',');
  grid[0] = ['x'];
  grid[1] = 'not a row';
  assert.equal(gridToCsv(grid), 'x,,\nnot a row,\n');
  grid[0] = ['a', 'b', 'c', ''];
  assert.equal(gridToCsv(grid), 'a,b,c\nnot a row,\n', 'a row put back as it was read is copied');
});

test('the stepped open reports progress, can be cancelled, and reads a large text', async () => {
  const progress = [];
  const small = await delimitedTextToCompactGrid(
    'a,b\nc',
    ',',
    async (p) => progress.push(p),
    () => false,
  );
  assert.deepEqual([progress, plain(small[1]).slice(0, 2)], [[1], ['c', '']]);
  const cancelled = await delimitedTextToCompactGrid(
    'a,b\nc',
    ',',
    async () => {},
    () => true,
  );
  assert.equal(cancelled, null);

  // A quoted field across the steps' boundaries, full of delimiters and line breaks.
  const quoted = 'quoted, kept\r\n'.repeat(400000);
  const text = 'h1,h2\r\n"' + quoted + '",x\r\n' + 'a,b\r\n'.repeat(100000);
  progress.length = 0;
  const grid = await delimitedTextToCompactGrid(
    text,
    ',',
    async (p) => progress.push(p),
    () => false,
  );
  assert.ok(progress.length > 1 && progress.at(-1) === 1, `progress ${progress}`);
  assert.ok(progress.every((p, i) => i === 0 || p > progress[i - 1]));
  assert.equal(grid.length, 100003);
  assert.deepEqual([grid[1][0] === quoted, grid[1][1], grid[100001][1]], [true, 'x', 'b']);
  assert.equal(gridToCsv(grid), text);
  grid[2][0] = 'y';
  assert.equal(gridToCsv(grid), text.replace('\r\na,b', '\r\ny,b'));
});

test('a record of megabytes reads as a short one does, field by field, and shows as its head and length', () => {
  const long = 'é "" x,\n😀'.repeat(100000);
  const cases = [
    ['a quoted field with doubled quotes', `a,"${long}",b`],
    ['text after the closing quote', `"${long}" tail,b`],
    ['a quote closing the record', `a,"${long}"`],
    ['a quote never closed', `a,"${long}`],
    ['unquoted', `${long.replace(/[",\n]/g, ';')},"q""x",z`],
    ['empty fields around it', `,"${long}",,`],
  ];
  // Headers of one to four bytes put the record at every alignment of the words the view's
  // count reads.
  for (const [i, [label, record]] of cases.entries()) {
    const grid = delimitedTextToGrid(`${'h'.repeat(1 + (i % 4))}\n${record}\nafter`, ',');
    // As the text is read: an unclosed quote takes the rest of the file.
    const rest = label.includes('never closed') ? `${record}\nafter` : record;
    const expected = [];
    readRecordFields(rest, ',', 0, rest.length, compactGridStores.get(grid).fieldCounts[1], expected);
    const { row: heads, lengths } = gridShownRowAt(grid, 1);
    const shown = heads.slice(0, expected.length).map((head, c) => shownCellText(head, lengths[c]));
    assert.deepEqual(plain(shown), plain(expected.map((field) => shownCellText(field))), `${label}: shown`);
    // Made by the worker that reads a file, the same.
    const store = compactGridStores.get(grid);
    const [[madeRecord, made], ...more] = longRecordsShown({ ...store, count: store.scanned });
    const count = made.heads.length;
    assert.deepEqual(
      plain([madeRecord, made.heads, made.lengths, more.length]),
      plain([1, heads.slice(0, count), lengths.slice(0, count), 0]),
      `${label}: made while read`,
    );
    const read = gridRowAt(grid, 1).slice(0, expected.length);
    assert.ok(
      read.length === expected.length && read.every((field, i) => field === expected[i]),
      `${label}: ${read.map((field) => field.length)} against ${expected.map((field) => field.length)}`,
    );
  }
});

test('a record of megabytes is decoded once and read alike each time, and its row stays its own', () => {
  const long = 'q "" q'.repeat(200000);
  const text = `a,b\nshort,"${long}"\nafter,"x""y"\n`;
  const grid = delimitedTextToGrid(text, ',');
  const expected = long.replaceAll('""', '"');
  const first = gridRowAt(grid, 1);
  const again = gridRowAt(grid, 1);
  assert.ok(first !== again && first[1] === expected && again[1] === expected, 'the same fields, in rows of their own');
  assert.deepEqual(plain(gridRowAt(grid, 2).slice(0, 2)), ['after', 'x"y']);
  first[1] = 'changed';
  assert.equal(gridRowAt(grid, 1)[1], expected, 'a row read for the view is no store');
  setGridCell(grid, 1, 0, 'edited');
  assert.deepEqual(plain(gridRowAt(grid, 1).slice(0, 2)), ['edited', expected]);
  assert.equal(writtenPieces(grid).written, `edited,"${long}"\n`);
});

test('records found while the bytes arrive are those of a scan after the read', () => {
  const arrive = (bytes, pieceSizes) => {
    const arriving = startArrivingScan(bytes, ',');
    let length = 0;
    for (let i = 0; length < bytes.length; i++) {
      length = Math.min(bytes.length, length + pieceSizes[i % pieceSizes.length]);
      continueArrivingScan(arriving, length);
    }
    return arrivedAsUtf8Text(bytes, arrivedScan(arriving, length));
  };
  const text = 'h1,h2\r\n' + 'a,"x""y, z\n",é€😀\r\n'.repeat(20000) + '"""",last';
  const bytes = utf8Bytes(text);
  // Pieces that cut quotes, doubled quotes, line breaks and characters of every length.
  for (const sizes of [[1], [2, 3], [8191, 1, 7], [65536]]) {
    const arrived = arrive(bytes, sizes);
    assert.ok(arrived, `pieces of ${sizes}`);
    assert.equal(gridToCsv(arrived.grid), text, `pieces of ${sizes}: saved as read`);
    assert.deepEqual(plain(gridRowAt(arrived.grid, 20001).slice(0, 2)), ['"', 'last']);
    assert.deepEqual([arrived.decoded.encoding, arrived.decoded.bom], ['utf-8', false]);
  }
  const withMark = arrive(utf8Bytes('\ufeff' + text), [4096]);
  assert.deepEqual([withMark.decoded.bom, gridToCsv(withMark.grid) === text], [true, true]);
  // Left to the reading after the read: not UTF-8, UTF-16, binary, or cut short.
  const latin1 = Uint8Array.from(bytes);
  latin1[bytes.length - 3] = 0xe9;
  const utf16 = new Uint8Array(Buffer.from('a,b\n'.repeat(5000), 'utf16le'));
  const binary = Uint8Array.from(bytes);
  binary[100] = 0;
  for (const [label, other] of [
    ['Windows-1252', latin1],
    ['UTF-16', utf16],
    ['binary', binary],
  ]) {
    assert.equal(arrive(other, [4096]), null, label);
  }
  const cut = startArrivingScan(bytes, ',');
  continueArrivingScan(cut, 100000);
  assert.equal(arrivedScan(cut, 100000), null, 'cut short');
});
