import assert from 'node:assert/strict';
import test from 'node:test';

import { rowMismatch } from '../documents.mjs';
import { figure, notMeasured, renderTable } from '../lib/report.mjs';
import { median, percentile } from '../lib/stats.mjs';

test('percentiles are nearest-rank over finite values', () => {
  const cases = [
    [[5, 1, 3], 50, 3],
    [[1, 2, 3, 4], 50, 2],
    [Array.from({ length: 100 }, (_, i) => i + 1), 95, 95],
    [[10, 20], 100, 20],
    [[7, null, NaN, undefined], 95, 7],
    [[], 50, null],
  ];
  for (const [values, p, expected] of cases) assert.equal(percentile(values, p), expected, `${values} p${p}`);
  assert.equal(median([4, 1, 9]), 4);
});

test('the table prints each figure beside its target and says why one is missing', () => {
  const table = renderTable(
    [
      figure('Grid', 'open', 2500, 'ms', { target: { limit: 3000, atMost: true }, runs: 3 }),
      figure('Grid', 'ratio', 0.8, '×', { target: { limit: 1, atMost: false } }),
      notMeasured('Grid', 'save', 'ms', 'timed out after 90 s'),
    ],
    'title',
  );
  const line = (name) => table.split('\n').find((l) => l.includes(name));
  assert.match(line('open'), /2500 ms\s+\|\s+≤ 3000 ms\s+\|\s+met\s+\|\s+3/);
  assert.match(line('ratio'), /0\.800 ×\s+\|\s+≥ 1\.000 ×\s+\|\s+MISSED/);
  assert.match(line('save'), /n\/a .*timed out after 90 s/);
});

test('rows shown while scrolling are checked against the scroll position', () => {
  // A 1000-row grid showing 25 rows at a time, read at 0, 25, 50, 75 and 100 %.
  const fractions = [0, 0.25, 0.5, 0.75, 1];
  const readings = (tops) => fractions.map((fraction, i) => ({ fraction, top: tops[i], bottom: tops[i] === null ? null : tops[i] + 24 }));
  const cases = [
    ['right', readings([1, 244, 488, 732, 976]), 1000, null],
    ['total taken from the last row when the grid is not a list', readings([1, 244, 488, 732, 976]), null, null],
    ['first row missing', readings([2, 244, 488, 732, 976]), 1000, /top of grid shows row 2/],
    ['grid cut short', readings([1, 244, 488, 732, 900]), 1000, /bottom of grid shows row 924, expected 1000/],
    ['rows not redrawn in the middle', readings([1, 25, 488, 732, 976]), 1000, /at 25% row 25 shows/],
    ['no row number under the point', readings([1, null, 488, 732, 976]), 1000, /no row number/],
  ];
  for (const [name, rows, total, expected] of cases) {
    const problem = rowMismatch(rows, total);
    if (expected === null) assert.equal(problem, null, name);
    else assert.match(problem ?? '', expected, name);
  }
});
