// Editing a grid: the cursor's moves, the clipboard's text, sorting, rows and columns as steps
// that undo, and files read into a grid that save every record in the grid's new order.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadCore, plain } from './load-page.mjs';

const core = loadCore();
const {
  gridSelection,
  movedGridSelection,
  gridCellsToTsv,
  gridCellsToHtmlTable,
  tsvToGridCells,
  sortedGridRowSources,
  gridSortNumber,
  delimitedTextToGrid,
  gridToCsv,
  createGridHistory,
  recordGridStep,
  undoGridStep,
  redoGridStep,
  writeGridCells,
  insertRowsStep,
  deleteRowsStep,
  insertColumnsStep,
  deleteColumnsStep,
  orderStep,
  compactGridStores,
  compactGridCell,
  compactGridLayout,
  restoredDraftContent,
} = core;

test('keys move the cursor without wrapping; Shift extends the range, Tab and Enter do not', () => {
  const size = { rows: 100, columns: 5, pageRows: 20 };
  const at = (row, col) => ({ row, col, anchorRow: row, anchorCol: col });
  const cases = [
    [at(0, 0), 'ArrowUp', {}, at(0, 0)],
    [at(0, 0), 'ArrowLeft', {}, at(0, 0)],
    [at(5, 4), 'ArrowRight', {}, at(5, 4)],
    [at(5, 2), 'ArrowDown', {}, at(6, 2)],
    [at(5, 2), 'Home', {}, at(5, 0)],
    [at(5, 2), 'End', {}, at(5, 4)],
    [at(5, 2), 'Home', { ctrl: true }, at(0, 0)],
    [at(5, 2), 'End', { ctrl: true }, at(99, 4)],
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
    for (let c = 0; c < 3; c++) assert.equal(compactGridCell(store, r, c), core.gridRowAt(grid, r)[c], `${r}, ${c}`);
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
