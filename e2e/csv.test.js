'use strict';
// Comma- and tab-separated files through the chooser and the download folder:
// the padded grid an open makes, and the save-then-open round trip. The reader
// and the writer themselves are tested in Node (page/test).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { fixturePath, openFile } = require('./lib/open-files');

const app = useApp();

function padded(rows, columns = 20, minRows = 50) {
  const grid = rows.map((row) => [...row, ...Array(columns - row.length).fill('')]);
  while (grid.length < minRows) grid.push(Array(columns).fill(''));
  return grid;
}

test('opened files become grids of at least 50 rows and 20 columns, never cut, spaces kept', async () => {
  const empty = await openFile(app, fixturePath('csv', 'empty.csv'));
  assert.deepEqual(empty.content, padded([]));

  const crlf = await openFile(app, fixturePath('csv', 'crlf.csv'));
  const lf = await openFile(app, fixturePath('csv', 'lf.csv'));
  assert.deepEqual(crlf.content, lf.content);
  assert.deepEqual(lf.content.slice(0, 4).map((r) => r.slice(0, 2)),
    [['name', 'note'], ['Smith, J', 'said "hi"'], ['x', ' y '], ['', '']]);

  const crOnly = await openFile(app, fixturePath('csv', 'cr-only.csv'));
  assert.deepEqual(crOnly.content, padded([['a', 'b\rc', 'd\re']]));

  const wide = ['f,'.repeat(24) + 'last', 'a,b', ''].join('\n');
  const wideTab = await openFile(app, app.fixture('wide.csv', wide));
  assert.equal(wideTab.content.length, 50);
  assert.ok(wideTab.content.every((r) => r.length === 25));
  assert.equal(wideTab.content[0][24], 'last');

  const long = Array.from({ length: 70 }, (_, i) => `row${i}`).join('\n') + '\n';
  const longTab = await openFile(app, app.fixture('long.csv', long));
  assert.equal(longTab.content.length, 71);
  assert.deepEqual(longTab.content[69].slice(0, 1), ['row69']);
  assert.deepEqual(longTab.content[70], Array(20).fill(''));

  const big = Array.from({ length: 60 }, (_, r) => Array.from({ length: 30 }, (_, c) => `${r}:${c}`).join(',')).join('\n');
  const bigTab = await openFile(app, app.fixture('big.csv', big));
  assert.equal(bigTab.content.length, 60);
  assert.deepEqual([bigTab.content[59].length, bigTab.content[59][29]], [30, '59:29']);
});

test('a saved spreadsheet opens again with the same cells', async () => {
  const grid = padded([
    ['plain', ' edge spaces ', 'comma,inside', 'quote "q"'],
    ['line\nbreak', 'cr\r', '\ttab', ''],
    ['"leading quote', 'trailing\r\n', 'ünïcödé', ' "both" '],
  ]);
  await app.js((g) => createTab('tricky', 'sheet', g), grid);
  await app.js(() => saveFile());
  const saved = await app.waitForDownload('tricky.csv');
  const reopened = await openFile(app, saved.path);
  assert.deepEqual(reopened.content, grid);
});
