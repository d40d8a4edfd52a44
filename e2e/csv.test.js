'use strict';
// Comma- and tab-separated files: reading with RFC 4180 quoting, the padded
// grid, and the save-then-open round trip.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useApp } = require('./lib');
const { fixturePath, openFile } = require('./lib/open-files');

const app = useApp();

const SPECTRUM = path.dirname(require.resolve('csv-spectrum/package.json'));

const parse = (text, delim = ',') => app.js((t, d) => parseDelimitedText(t, d), text, delim);

function padded(rows, columns = 20, minRows = 50) {
  const grid = rows.map((row) => [...row, ...Array(columns - row.length).fill('')]);
  while (grid.length < minRows) grid.push(Array(columns).fill(''));
  return grid;
}

test('records and fields follow RFC 4180 quoting', async () => {
  const cases = [
    ['white space around a quoted field', 'a, "b,c" ,d', [['a', 'b,c', 'd']]],
    ['doubled quotes are one quote', '"say ""hi""",x', [['say "hi"', 'x']]],
    ['line breaks inside quotes', '"l1\nl2","r1\r\nr2"\nnext', [['l1\nl2', 'r1\r\nr2'], ['next']]],
    ['quoted text is not trimmed', '" pad ",x', [[' pad ', 'x']]],
    ['a quote inside an unquoted field', 'a"b,c"', [['a"b', 'c"']]],
    ['text after the closing quote is kept', '"ab"cd ,e', [['abcd', 'e']]],
    ['an unclosed quote keeps the rest of the text', 'x,"open,y\nz', [['x', 'open,y\nz']]],
    ['a lone CR stays in its field', 'a\rb,c', [['a\rb', 'c']]],
    ['CR LF ends a record', 'a\r\nb', [['a'], ['b']]],
    ['empty fields', ',a,,', [['', 'a', '', '']]],
    ['unquoted fields are trimmed of every kind of white space', ' a\u00a0,\tb\u2028,\ufeffc\r', [['a', 'b', 'c']]],
    ['a final LF gives an empty record', 'a\n', [['a'], ['']]],
    ['empty text', '', [['']]],
  ];
  for (const [label, text, rows] of cases) assert.deepEqual(await parse(text), rows, label);
  assert.deepEqual(await parse('a\tb,c\t "d\te" \n1', '\t'), [['a', 'b,c', 'd\te'], ['1']], 'tab-separated');
});

test('the csv-spectrum cases read as their JSON says', async () => {
  // location_coordinates is left out: its JSON does not match its own CSV (another phone number).
  const names = fs.readdirSync(path.join(SPECTRUM, 'csvs')).filter((f) => f !== 'location_coordinates.csv');
  assert.ok(names.length >= 10);
  for (const name of names) {
    const text = fs.readFileSync(path.join(SPECTRUM, 'csvs', name), 'utf8');
    const expected = JSON.parse(fs.readFileSync(path.join(SPECTRUM, 'json', name.replace(/\.csv$/, '.json')), 'utf8'));
    const [header, ...records] = (await parse(text)).filter((r) => !(r.length === 1 && r[0] === ''));
    const objects = records.map((r) => Object.fromEntries(header.map((key, i) => [key, r[i]])));
    assert.deepEqual(objects, expected, name);
  }
});

test('opened files become grids of at least 50 rows and 20 columns, never cut', async () => {
  const empty = await openFile(app, fixturePath('csv', 'empty.csv'));
  assert.deepEqual(empty.content, padded([]));

  const crlf = await openFile(app, fixturePath('csv', 'crlf.csv'));
  const lf = await openFile(app, fixturePath('csv', 'lf.csv'));
  assert.deepEqual(crlf.content, lf.content);
  assert.deepEqual(lf.content.slice(0, 4).map((r) => r.slice(0, 2)),
    [['name', 'note'], ['Smith, J', 'said "hi"'], ['x', 'y'], ['', '']]);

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

// A small seeded generator, so a failure names a grid that can be replayed.
function randomGrids(seed, count) {
  let state = seed;
  const next = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const pieces = ['a', 'b c', ' ', '"', ',', '\n', '\r', '\r\n', '\t', '\u00a0', '\u2028', 'é', '""', 'x,"y"'];
  const cell = () => Array.from({ length: Math.floor(next() * 5) }, () => pieces[Math.floor(next() * pieces.length)]).join('');
  return Array.from({ length: count }, () => {
    const columns = 1 + Math.floor(next() * 5);
    return Array.from({ length: 1 + Math.floor(next() * 5) }, () => Array.from({ length: columns }, cell));
  });
}

test('any grid of strings written as CSV reads back identical', async () => {
  const grids = randomGrids(20261214, 500);
  const back = await app.js((gs) => gs.map((g) => parseDelimitedText(gridToCsv(g), ',')), grids);
  for (let i = 0; i < grids.length; i++) assert.deepEqual(back[i], grids[i], `grid ${i}: ${JSON.stringify(grids[i])}`);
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
