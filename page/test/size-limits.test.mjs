// What the page takes on at most: files weighed before reading, tables too wide, cells too long.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  GRID_CELL_SHOWN_CHARS,
  gridColumnsRefusal,
  groupedCount,
  largestOpenedFile,
  openSizeRefusal,
  shownCellText,
} from '../core/size-limits.js';

test('a file is refused before reading when its kind would pass the memory ceiling', () => {
  const grid = largestOpenedFile('grid');
  const text = largestOpenedFile('text');
  const rich = largestOpenedFile('rich');
  // Each kind costs more per byte than the one before, so each opens less.
  assert.ok(grid > text && text > rich && rich > 16 * 1024 * 1024, `${grid} ${text} ${rich}`);
  const cases = [
    ['data.csv', 'csv', grid, ''],
    [
      'data.csv',
      'csv',
      grid + 1,
      /^“data\.csv” \(768\.0 MB\) is too large to open: a table opens up to 768\.0 MB, so that it fits in 3\.0 GB of memory\./,
    ],
    [
      'big.txt',
      'txt',
      300 * 1024 * 1024,
      /^“big\.txt” \(300\.0 MB\) is too large to open: a text file opens up to 256\.0 MB/,
    ],
    ['notes.md', 'md', rich, ''],
    ['paragraphs.nlx', 'nlx', 120 * 1024 * 1024, /a document opens up to 34\.1 MB/],
    ['huge.tsv', 'tsv', 5 * 1024 ** 3, /^“huge\.tsv” \(5\.0 GB\)/],
    // Placeholders read nothing.
    ['film.mkv', 'mkv', 5 * 1024 ** 3, ''],
    ['deck.pptx', 'pptx', 5 * 1024 ** 3, ''],
  ];
  for (const [name, ext, size, expected] of cases) {
    const refusal = openSizeRefusal(name, ext, size);
    if (expected === '') assert.equal(refusal, '', `${name} ${size}`);
    else assert.match(refusal, expected, `${name} ${size}`);
  }
});

test('a table of more columns than a grid shows is refused; a long cell shows cut with a marker', () => {
  assert.equal(gridColumnsRefusal('a.csv', 16384), '');
  assert.equal(
    gridColumnsRefusal('a.csv', 5242880),
    '“a.csv” has a line of 5,242,880 fields: a table shows at most 16,384 columns. Nothing was opened.',
  );
  const cases = [
    ['', ''],
    ['x'.repeat(GRID_CELL_SHOWN_CHARS), 'x'.repeat(GRID_CELL_SHOWN_CHARS)],
    [
      'y'.repeat(GRID_CELL_SHOWN_CHARS) + 'z'.repeat(1234567),
      'y'.repeat(GRID_CELL_SHOWN_CHARS) + ' … [1,234,567 more characters]',
    ],
  ];
  for (const [text, shown] of cases) assert.equal(shownCellText(text), shown, `${text.length} characters`);
  for (const count of [0, 7, 999, 1000, 65536, 123456, 1234567, 52428800, 9007199254740991]) {
    assert.equal(groupedCount(count), count.toLocaleString('en-US'));
  }
});
