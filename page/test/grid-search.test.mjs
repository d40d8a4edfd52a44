// Finding text in a grid: a grid read from a file is searched in its text, and must find what a
// search of every decoded cell finds, row by row, in every layout the store can have.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { compactGridStores } from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { gridToCsv } from '../core/delimited-writer.js';
import {
  createGridHistory,
  insertGridRows,
  recordGridStep,
  redoGridStep,
  removeGridColumns,
  removeGridRows,
  reorderGridRows,
  undoGridStep,
  writeGridCellList,
} from '../core/grid-edits.js';
import { gridCellText, gridRowAt, setGridCell } from '../core/grid-model.js';
import {
  continueGridSearch,
  gridMatchAfter,
  gridMatchOrdinal,
  replaceCellMatches,
  startGridSearch,
} from '../core/grid-search.js';
import { findMatches, searchPattern } from '../core/text-search.js';
import { plain } from './plain.mjs';

function runSearch(grid, query, options = {}, fromRow = 0) {
  const search = startGridSearch(grid, query, options, fromRow);
  let steps = 0;
  while (!continueGridSearch(search)) assert.ok(++steps < 1e6, 'the search ends');
  return search;
}

// Matches per row by decoding every cell: what the user sees.
function decodedCounts(grid, query, options) {
  const counts = [];
  for (let r = 0; r < grid.length; r++) {
    const row = gridRowAt(grid, r);
    let count = 0;
    for (const cell of row) count += findMatches(gridCellText(cell), query, options).total;
    counts.push(count);
  }
  return counts;
}

const CSV = [
  'name,note,city',
  'Ann,"likes ""red"" apples",Oslo',
  'Bob,"two',
  'lines, red",Bergen',
  'red,redder,Red',
  '"a""red""b",x,"red"',
  'Cy,"quoted"red tail,Trondheim',
  'r\u00e9d,red\r',
  'last,,ReD',
].join('\n');

test('a search of the text finds what a search of every cell finds', () => {
  const cases = [
    ['red', {}],
    ['red', { matchCase: true }],
    ['red', { wholeWord: true }],
    ['Red', { matchCase: true, wholeWord: true }],
    ['"red"', {}], // a quote: cells are decoded
    ['s, r', {}], // the delimiter: cells are decoded
    ['two\nlines', {}], // a line break inside a field
    ['e', {}],
    ['tail', { wholeWord: true }],
    ['quoted', { wholeWord: true }], // the text after a closing quote joins the field
    ['nothing', {}],
  ];
  // Letters that fold to ASCII from outside it, or whose lower case is longer; characters of
  // two, three and four bytes next to the matches, letters and marks among them (ASCII queries
  // are looked for in the bytes).
  const folding =
    CSV +
    '\nma\u017ft,\u212aey red,\u0130stanbul Red\n😀€,R\u00d8D \u00e9t\u00e9,\u00e9t\u00e9s r\u00f8d' +
    '\n\u00e9red red\u00e9,red\u0301 😀red€,\u4e2dred red\u4e2d';
  for (const text of [CSV, folding]) {
    const folded = [
      ['mast', {}],
      ['key', { wholeWord: true }],
      ['istanbul', {}],
      ['red', { matchCase: true, wholeWord: true }],
      ['\u00e9t\u00e9', { wholeWord: true }],
      ['r\u00f8d', {}],
    ];
    for (const [query, options] of [...cases, ...folded]) {
      const grid = delimitedTextToGrid(text, ',');
      const search = runSearch(grid, query, options, 3);
      const expected = decodedCounts(grid, query, options);
      const label = `${JSON.stringify(query)} ${JSON.stringify(options)}${text === CSV ? '' : ' (folding)'}`;
      assert.deepEqual(Array.from(search.rowCounts), expected, label);
      assert.equal(
        search.total,
        expected.reduce((a, b) => a + b, 0),
      );
    }
  }
});

test('edited rows, moved rows and removed columns are searched as they show', () => {
  const layouts = {
    edited: (grid) => {
      setGridCell(grid, 1, 0, 'red red');
      setGridCell(grid, 4, 2, 'blue');
    },
    'rows inserted, removed and sorted': (grid) => {
      const store = compactGridStores.get(grid);
      insertGridRows(grid, 2, 3);
      setGridCell(grid, 3, 1, 'new red');
      removeGridRows(grid, 6, 1);
      reorderGridRows(grid, 0, [4, 3, 2, 1, 0]);
      assert.ok(store.order);
    },
    'a column removed': (grid) => removeGridColumns(grid, 1, 1),
    'cut short': (grid) => (grid.length = 4),
  };
  for (const [name, change] of Object.entries(layouts)) {
    for (const query of ['red', 'Red']) {
      const grid = delimitedTextToGrid(CSV, ',');
      change(grid);
      const search = runSearch(grid, query, { matchCase: true }, 2);
      assert.deepEqual(
        Array.from(search.rowCounts),
        decodedCounts(grid, query, { matchCase: true }),
        `${name}: ${query}`,
      );
    }
  }
});

test('a large text is searched in steps, from the cursor round to the row before it', () => {
  const lines = ['id,text'];
  for (let i = 0; i < 60000; i++) lines.push(`${i},${i % 1000 === 7 ? 'needle' : 'hay'} ${i}`);
  const grid = delimitedTextToGrid(lines.join('\n'), ',');
  const search = startGridSearch(grid, 'needle', {}, 30000);
  let steps = 0;
  while (!continueGridSearch(search)) {
    steps++;
    if (search.firstRow >= 0) assert.equal(search.firstRow, 30008, 'the first match after the cursor');
  }
  assert.ok(steps > 1, 'more than one step');
  assert.equal(search.total, 60);
  assert.equal(search.firstRow, 30008);
});

test('matches go in order of row, column and place, round the grid both ways', () => {
  const grid = [
    ['a', 'xax', ''],
    ['', '', ''],
    ['', 'aa', 'A'],
  ];
  const search = runSearch(grid, 'a');
  assert.equal(search.total, 5);
  const places = [];
  let place = { row: 0, col: 0, k: -1 };
  for (let i = 0; i < 6; i++) {
    place = gridMatchAfter(search, place);
    places.push([place.row, place.col, place.k, gridMatchOrdinal(search, place)]);
  }
  assert.deepEqual(places, [
    [0, 0, 0, 1],
    [0, 1, 0, 2],
    [2, 1, 0, 3],
    [2, 1, 1, 4],
    [2, 2, 0, 5],
    [0, 0, 0, 1],
  ]);
  assert.deepEqual(plain(gridMatchAfter(search, { row: 0, col: 0, k: 0 }, true)), { row: 2, col: 2, k: 0 });
  assert.deepEqual(plain(gridMatchAfter(search, { row: 2, col: 1, k: 1 }, true)), { row: 2, col: 1, k: 0 });
  assert.equal(gridMatchAfter(runSearch(grid, 'zzz'), { row: 0, col: 0, k: -1 }), null);
});

test('a replacement changes one match of a cell, or every one', () => {
  const pattern = searchPattern('ab', {});
  assert.equal(replaceCellMatches('ab AB ab', pattern, '$&-', 1), 'ab $&- ab');
  assert.equal(replaceCellMatches('ab AB ab', pattern, 'x'), 'x x x');
});

test('cells written here and there are one step; only their rows are kept, and undo gives the text back', () => {
  const text = 'a,"b, red"\r\nred,c\r\nx,y\r\n';
  const grid = delimitedTextToGrid(text, ',');
  const store = compactGridStores.get(grid);
  const history = createGridHistory();
  recordGridStep(history, writeGridCellList(grid, [0, 1], [1, 0], ['b, blue', 'blue']));
  assert.deepEqual([...store.kept.keys()].sort(), [0, 1]);
  assert.equal(gridToCsv(grid).split('\r\n').slice(0, 3).join('|'), 'a,"b, blue"|blue,c|x,y');
  undoGridStep(history, grid);
  assert.equal(gridToCsv(grid).split('\r\n').slice(0, 3).join('|'), 'a,"b, red"|red,c|x,y');
  redoGridStep(history, grid);
  assert.equal(gridRowAt(grid, 1)[0], 'blue');
  assert.equal(writeGridCellList(grid, [], [], []), null);
});
