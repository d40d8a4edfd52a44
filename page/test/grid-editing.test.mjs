// Editing a grid: the cursor's moves, the clipboard's text, sorting, rows and columns as steps
// that undo, and files read into a grid that save every record in the grid's new order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { compactGridCell, compactGridLayout, compactGridStores } from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { gridToCsv } from '../core/delimited-writer.js';
import { restoredDraftContent } from '../core/draft-records.js';
import { gridCellsToHtmlTable, gridCellsToTsv, tsvToGridCells } from '../core/grid-clipboard.js';
import { clampGridSelection, gridSelection, gridSelectionRange, movedGridSelection } from '../core/grid-cursor.js';
import {
  createGridHistory,
  deleteColumnsStep,
  deleteRowsStep,
  insertColumnsStep,
  insertRowsStep,
  orderStep,
  recordGridStep,
  redoGridStep,
  undoGridStep,
  usedGridExtent,
  writeGridCells,
} from '../core/grid-edits.js';
import { createDefaultGrid, gridRowAt } from '../core/grid-model.js';
import { gridFirstRowIsHeader, gridSortNumber, sortedGridRowSources } from '../core/grid-sort.js';
import { plain } from './plain.mjs';

test('keys move the cursor without wrapping; Shift extends the range, Tab and Enter do not', () => {
  // Text fills 40 rows and 3 columns of the 100 × 5 sheet: End goes by the text, not the sheet.
  const size = { rows: 100, columns: 5, pageRows: 20, used: () => ({ rows: 40, columns: 3 }) };
  const at = (row, col) => ({ row, col, anchorRow: row, anchorCol: col });
  // Everything selected, the cursor at row 5, column 1 (as Select All leaves it).
  const all = { ...at(5, 1), range: { top: 0, left: 0, bottom: 99, right: 4 } };
  const cases = [
    [at(0, 0), 'ArrowUp', {}, at(0, 0)],
    [at(0, 0), 'ArrowLeft', {}, at(0, 0)],
    [at(5, 4), 'ArrowRight', {}, at(5, 4)],
    [at(5, 2), 'ArrowDown', {}, at(6, 2)],
    [at(5, 2), 'Home', {}, at(5, 0)],
    [at(5, 0), 'End', {}, at(5, 2)],
    [at(70, 4), 'End', {}, at(70, 2)],
    [at(5, 0), 'End', { shift: true }, { row: 5, col: 2, anchorRow: 5, anchorCol: 0 }],
    [at(5, 2), 'Home', { ctrl: true }, at(0, 0)],
    [at(5, 0), 'End', { ctrl: true }, at(39, 2)],
    [at(90, 4), 'End', { ctrl: true }, at(39, 2)],
    [at(1, 1), 'End', { ctrl: true, shift: true }, { row: 39, col: 2, anchorRow: 1, anchorCol: 1 }],
    [all, 'ArrowDown', {}, at(6, 1)],
    [all, 'ArrowRight', { shift: true }, { row: 5, col: 2, anchorRow: 5, anchorCol: 1 }],
    [at(5, 2), 'PageDown', {}, at(25, 2)],
    [at(95, 2), 'PageDown', {}, at(99, 2)],
    [at(5, 2), 'PageUp', {}, at(0, 2)],
    [at(5, 4), 'Tab', {}, at(5, 4)],
    [at(5, 2), 'Tab', { shift: true }, at(5, 1)],
    [at(5, 2), 'Enter', {}, at(6, 2)],
    [at(5, 2), 'Enter', { shift: true }, at(4, 2)],
    [at(5, 2), 'ArrowDown', { shift: true }, { row: 6, col: 2, anchorRow: 5, anchorCol: 2 }],
    [{ row: 6, col: 3, anchorRow: 5, anchorCol: 2 }, 'Tab', {}, at(6, 4)],
    [at(5, 2), 'ArrowDown', { ctrl: true }, at(99, 2)],
  ];
  for (const [from, key, mods, expected] of cases) {
    assert.deepEqual(plain(movedGridSelection(from, key, mods, size)), expected, `${key} ${JSON.stringify(mods)}`);
  }
  assert.equal(movedGridSelection(gridSelection(0, 0), 'x', {}, size), null);
  // Whole-sheet selection: the range is every cell, the cursor stays inside it.
  assert.deepEqual(plain(gridSelectionRange(all)), { top: 0, left: 0, bottom: 99, right: 4 });
  assert.deepEqual(plain(clampGridSelection(all, 50, 3)), {
    ...at(5, 1),
    range: { top: 0, left: 0, bottom: 49, right: 2 },
  });
});

test('the used range ends at the last row and column with text, not at the rows and columns that pad the sheet', () => {
  const edited = (text, edit) => {
    const grid = delimitedTextToGrid(text, ',');
    edit(grid);
    return grid;
  };
  const cases = [
    ['a file ending in a line break', delimitedTextToGrid('name,score\nbob,10\n', ','), { rows: 2, columns: 2 }],
    ['ragged records, no final line break', delimitedTextToGrid('a\nb,c,d\ne', ','), { rows: 3, columns: 3 }],
    ['empty records at the end', delimitedTextToGrid('a,b\n\n\n\n', ','), { rows: 1, columns: 2 }],
    ['a cell typed past the text', edited('a,b\n', (g) => writeGridCells(g, 6, 4, [['x']])), { rows: 7, columns: 5 }],
    [
      'the last record emptied',
      edited('a,b\nc,d\n', (g) => writeGridCells(g, 1, 0, [['', '']])),
      { rows: 1, columns: 2 },
    ],
    ['a column deleted', edited('a,b,c\n', (g) => deleteColumnsStep(g, 0, 1)), { rows: 1, columns: 2 }],
    ['a column inserted', edited('a,b\n', (g) => insertColumnsStep(g, 0, 1)), { rows: 1, columns: 3 }],
    ['rows sorted, the last one empty', edited('b\na\n', (g) => orderStep(g, 0, [1, 0])), { rows: 2, columns: 1 }],
    [
      'rows of lists',
      [
        ['a', '', ''],
        ['', '', 'b'],
        ['', '', ''],
      ],
      { rows: 2, columns: 3 },
    ],
    ['an empty sheet', createDefaultGrid(), { rows: 1, columns: 1 }],
    ['an empty file', delimitedTextToGrid('', ','), { rows: 1, columns: 1 }],
  ];
  for (const [what, grid, expected] of cases) assert.deepEqual(plain(usedGridExtent(grid)), expected, what);
});

test('a first row reads as a header over text, numbers, codes and years, and not over rows like it', () => {
  const rows = (text) => text.split('\n').map((line) => (line === '' ? [] : line.split(',')));
  const cases = [
    ['text over numbers', 'name,score\nbob,10\neve,\nalice,9.5', true],
    ['text over numbers in one column of many', 'name,city,age\nbob,Paris,31\neve,Oslo,28', true],
    ['a name column only', 'name\nbob\neve\nalice', false],
    ['all text, nothing tells', 'name,city\nbob,Paris\neve,Oslo', false],
    ['all text, a value of the column on top', 'red,small\nblue,large\nred,small', false],
    ['text over codes of one length', 'country,city\nFR,Paris\nNO,Oslo\nDE,Bonn', true],
    ['text over dates', 'date,note\n2024-01-05,a\n2024-02-11,b\n2024-03-02,c', true],
    ['numbers over numbers', '3,1.5\n4,2\n5,2.5', false],
    ['a first row of numbers that count up', '1,2\n5,3\n8,1', false],
    ['years over numbers', 'region,2019,2020,2021\nnorth,5,6.5,7\nsouth,8,9,10', true],
    ['a number over text', '7,x\nbob,y\neve,z', true],
    ['an empty first cell over numbers', ',a\n1,b\n2,c', false],
    ['numbers and text mixed below', 'name,v\nbob,1\neve,high', false],
    ['one row', 'name,score', false],
    ['one row, then empty rows', 'name,score\n\n', false],
    ['an empty first row', '\nbob,10', false],
    ['no rows', '', false],
  ];
  for (const [what, text, expected] of cases)
    assert.equal(gridFirstRowIsHeader(text === '' ? [] : rows(text)), expected, what);
  // A grid's rows as they are read: padded, and of a file that ends in a line break.
  const grid = delimitedTextToGrid('name,score\nbob,10\n', ',');
  assert.equal(gridFirstRowIsHeader(Array.from({ length: 10 }, (_, r) => gridRowAt(grid, r))), true);
});

test('a range goes to the clipboard as tab-separated text and a table, and reads back the same', () => {
  const cells = [
    ['a', 'tab\there', 'say "hi"'],
    ['line\nbreak', '', '<b>&</b>'],
  ];
  const tsv = gridCellsToTsv(cells);
  assert.equal(tsv, 'a\t"tab\there"\t"say ""hi"""\n"line\nbreak"\t\t<b>&</b>\n');
  assert.deepEqual(plain(tsvToGridCells(tsv)), cells);
  assert.equal(
    gridCellsToHtmlTable(cells),
    '<table><tr><td>a</td><td>tab\there</td><td>say "hi"</td></tr><tr><td>line<br>break</td><td></td><td>&lt;b&gt;&amp;&lt;/b&gt;</td></tr></table>',
  );
  // Other programs' text: CR LF line ends, ragged rows, no final line break, an empty text.
  assert.deepEqual(plain(tsvToGridCells('1\t2\r\n3\r\n')), [
    ['1', '2'],
    ['3', ''],
  ]);
  assert.deepEqual(plain(tsvToGridCells('one')), [['one']]);
  assert.deepEqual(plain(tsvToGridCells('')), []);
});

test('sorting: numbers as numbers before text by locale, empty cells last, equal rows in order', async () => {
  const compareText = new Intl.Collator('en').compare;
  const values = ['10', 'banana', '', '9', 'Apple', '-1.5', 'apple', '1e3', ' 2 ', 'Äpple', '10', ''];
  const sorted = async (descending) =>
    Array.from(await sortedGridRowSources(values.length, (i) => values[i], { descending, compareText }));
  assert.deepEqual(
    (await sorted(false)).map((i) => values[i]),
    ['-1.5', ' 2 ', '9', '10', '10', '1e3', 'apple', 'Apple', 'Äpple', 'banana', '', ''],
  );
  const down = await sorted(true);
  assert.deepEqual(
    down.map((i) => values[i]),
    ['banana', 'Äpple', 'Apple', 'apple', '1e3', '10', '10', '9', ' 2 ', '-1.5', '', ''],
  );
  // Stable both ways: the two "10" rows and the empty rows keep their order.
  assert.ok(down.indexOf(0) < down.indexOf(10) && down.indexOf(2) < down.indexOf(11));
});

test('sorting many rows gives the order of a plain stable sort by the same rules, both ways', async () => {
  const compareText = new Intl.Collator('en').compare;
  const pool = [
    '0',
    '-0',
    '1',
    '-1',
    '1.5',
    '-1.5',
    '1e300',
    '-1e-300',
    '65536',
    '4294967296',
    '0.1',
    '.1',
    '1e999',
    '12345678901234567',
    '-2.25',
    'b',
    'B',
    'a',
    'é',
    '',
    ' ',
    '10',
    '9',
  ];
  let seed = 7;
  const values = Array.from({ length: 3000 }, () => pool[(seed = (seed * 48271) % 2147483647) % pool.length]);
  const kind = (text) => (text.trim() === '' ? 2 : /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text.trim()) ? 0 : 1);
  for (const descending of [false, true]) {
    const sign = descending ? -1 : 1;
    const expected = values
      .map((_, i) => i)
      .sort((a, b) => {
        const [x, y] = [values[a], values[b]];
        const [kx, ky] = [kind(x), kind(y)];
        if (kx === 2 || ky === 2) return kx === 2 ? (ky === 2 ? 0 : 1) : -1;
        if (kx !== ky) return sign * (kx - ky);
        return sign * (kx === 0 ? Math.sign(Number(x.trim()) - Number(y.trim())) || 0 : compareText(x, y));
      });
    assert.deepEqual(
      Array.from(await sortedGridRowSources(values.length, (i) => values[i], { descending, compareText })),
      expected,
    );
    // A store reads its cells in its own order, as parts of larger texts: the order and the
    // digits around each part change nothing.
    const visitCells = async (visit) => {
      for (let i = values.length - 1; i >= 0; i--) visit(i, '9' + values[i] + '9', 1, values[i].length + 1);
    };
    assert.deepEqual(
      Array.from(await sortedGridRowSources(values.length, null, { descending, compareText, visitCells })),
      expected,
    );
  }
});

test('a cell reads as the number its trimmed text is, or as text, or as empty', () => {
  const reference = (text) => {
    const trimmed = text.trim();
    if (trimmed === '') return undefined;
    return /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed) ? Number(trimmed) : NaN;
  };
  const cells = [
    '0',
    '-0',
    '+3',
    '007',
    '1.',
    '.5',
    '-.5',
    '12.50',
    '99999.99',
    '123456789012345',
    '1234567890123456789',
    '0.1',
    '3.14159265358979',
    '1e3',
    '1E-3',
    '1e',
    '1e+',
    '.',
    '+',
    '-',
    '',
    ' ',
    '\u00a02\u00a0',
    '\t-4\n',
    '1.2.3',
    '--1',
    '1-2',
    '0x10',
    'Infinity',
    'NaN',
    'Ada',
    '12a',
    'a12',
    '١٢',
  ];
  for (const text of cells) assert.ok(Object.is(gridSortNumber(text), reference(text)), JSON.stringify(text));
});

const FILE = 'id,name\r\n3,"c, three"\r\n1,one\r\n2,"two\r\nlines"\r\n';
const readFile = () => delimitedTextToGrid(FILE, ',');

test('rows inserted, deleted and sorted in a read file save every record in the new order', async () => {
  const grid = readFile();
  const store = compactGridStores.get(grid);
  const sources = await sortedGridRowSources(3, (i) => compactGridCell(store, 1 + i, 0), {
    compareText: new Intl.Collator('en').compare,
  });
  // One cell read alone reads as in its row: quoted delimiters, line breaks, short records.
  for (let r = 0; r < 5; r++) {
    for (let c = 0; c < 3; c++) assert.equal(compactGridCell(store, r, c), gridRowAt(grid, r)[c], `${r}, ${c}`);
  }
  orderStep(grid, 1, sources);
  // Untouched records are copied as they were, quoting and line breaks inside them included.
  assert.equal(gridToCsv(grid), 'id,name\r\n1,one\r\n2,"two\r\nlines"\r\n3,"c, three"\r\n');
  insertRowsStep(grid, 1, 1);
  grid[1][1] = 'new';
  deleteRowsStep(grid, 3, 1);
  assert.equal(gridToCsv(grid), 'id,name\r\n,new\r\n1,one\r\n3,"c, three"\r\n');
  // The row order stands for a million rows in a typed array; a cut short grid keeps its rows.
  assert.equal(store.order.constructor.name, 'Int32Array');
  grid.length = 2;
  assert.equal(gridToCsv(grid), 'id,name\r\n,new\r\n');
});

test('columns inserted and deleted in a read file write every record anew', () => {
  const grid = readFile();
  insertColumnsStep(grid, 1, 1);
  grid[0][1] = 'x';
  deleteColumnsStep(grid, 0, 1);
  assert.equal(gridToCsv(grid), 'x,name\r\n,"c, three"\r\n,one\r\n,"two\r\nlines"\r\n');
});

test('every kind of step undoes to the file as read and does again', async () => {
  for (const grid of [readFile(), plainGrid()]) {
    const history = createGridHistory();
    const snapshot = () => JSON.stringify(plain(grid).filter((row) => row.some((c) => c !== '')));
    const states = [snapshot()];
    const steps = [
      (g) =>
        writeGridCells(g, 1, 1, [
          ['x', 'y'],
          ['z', 'w'],
        ]),
      (g) => writeGridCells(g, g.length - 1, 0, [['grown'], ['past'], ['the end']]),
      (g) => writeGridCells(g, 0, 0, [['']]),
      (g) => insertRowsStep(g, 2, 2),
      (g) => deleteRowsStep(g, 0, 1),
      (g) => insertColumnsStep(g, 1, 1),
      (g) => deleteColumnsStep(g, 0, 1),
      (g) => orderStep(g, 0, Int32Array.from([2, 0, 1])),
    ];
    for (const make of steps) {
      recordGridStep(history, make(grid));
      states.push(snapshot());
    }
    for (let i = steps.length - 1; i >= 0; i--) {
      undoGridStep(history, grid);
      assert.equal(snapshot(), states[i], `undo to ${i}`);
    }
    if (compactGridStores.has(grid)) assert.equal(gridToCsv(grid), FILE, 'saved as read');
    for (let i = 1; i <= steps.length; i++) {
      redoGridStep(history, grid);
      assert.equal(snapshot(), states[i], `redo to ${i}`);
    }
    assert.equal(redoGridStep(history, grid), null);
  }
});

function plainGrid() {
  return [
    ['id', 'name', ''],
    ['3', 'c', ''],
    ['1', 'one', ''],
    ['2', 'two', ''],
  ];
}

test('a draft of a sorted grid restores the grid as it was', () => {
  const grid = readFile();
  const store = compactGridStores.get(grid);
  orderStep(grid, 1, Int32Array.from([1, 2, 0]));
  insertRowsStep(grid, 1, 1);
  grid[1][0] = 'added';
  const record = { kind: 'text-grid', type: 'csv', delim: ',', length: grid.length };
  const rows = Array.from(store.kept, ([row, cells]) => ({ row, cells }));
  const restored = restoredDraftContent(record, { text: FILE, rows, layout: compactGridLayout(store) });
  assert.equal(gridToCsv(restored), gridToCsv(grid));
  assert.equal(restoredDraftContent(record, { text: FILE, rows, layout: { order: [1], columns: 2 } }), null);
});
