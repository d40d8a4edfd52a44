'use strict';
// The grid's keys pressed on the real keyboard, through the host: Select All (a key and a menu
// item of the host) and the jumps to the end of the text. Only real keys are pressed here: after
// a few Ctrl combinations through the X server, WebDriver's key actions in the same app hang.

const test = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

const cellText = (r, c) => app.js((row, col) => gridRowAt(getActiveTab().content, row)[col], r, c);

// Where the view draws the cursor, and how many drawn cells and column labels are in the range.
function drawnSelection() {
  return app.js(() => {
    const cells = Array.from(document.querySelectorAll('.spreadsheet tbody td[data-c]'));
    return {
      cursor: Array.from(document.querySelectorAll('.spreadsheet td.cursor'), (c) => [Number(c.dataset.r), Number(c.dataset.c)]),
      selected: cells.filter((c) => c.classList.contains('selected')).length,
      cells: cells.length,
      labels: document.querySelectorAll('.spreadsheet th.in-range').length,
    };
  });
}

// Waits for the view to draw the cursor at `at` (a real key reaches the page a little later).
async function cursorDrawnAt(at, what) {
  const drawnThere = (r, c) => {
    const cell = document.querySelector('.spreadsheet td.cursor');
    return Boolean(cell) && cell.dataset.r === String(r) && cell.dataset.c === String(c);
  };
  await app.waitFor(drawnThere, { timeoutMs: 3000 }, at[0], at[1]).catch(() => {});
  assert.deepEqual((await drawnSelection()).cursor, [at], what);
}

// Long enough for a menu of the host to open.
const MENU_MS = 500;

test('Select All, by Ctrl+A or from the Edit menu, keeps the cursor: what is typed next goes into its cell, not A1', async () => {
  const lines = ['name,qty,price,note', ...Array.from({ length: 14 }, (_, i) => `item${i + 1},${i},${i * 2},n${i}`)];
  await openFile(app, app.fixture('all.csv', lines.join('\n') + '\n'));
  const id = await app.window();
  const ways = [
    ['Ctrl+A', ['ctrl+a'], '6', 3],
    ['Edit, Select All', ['alt+e', 'a'], '7', 1],
  ];
  for (const [what, keys, typed, col] of ways) {
    await app.click(`td[data-r="11"][data-c="${col}"]`);
    for (const key of keys) {
      await app.x11.key(id, key);
      if (keys.length > 1) await sleep(MENU_MS);
    }
    await app.waitFor(() => document.querySelectorAll('.spreadsheet th.in-range').length === 20, { message: `${what}: every column selected` });
    const shown = await drawnSelection();
    assert.deepEqual(shown.cursor, [[11, col]], `${what}: the cursor stays where it was`);
    assert.equal(shown.selected, shown.cells, `${what}: every cell is selected`);
    await app.x11.type(id, typed);
    await app.x11.key(id, 'Tab');
    await app.waitFor(
      (c, text) => {
        const grid = getActiveTab().content;
        return gridRowAt(grid, 11)[c] === text || gridRowAt(grid, 0)[0] !== 'name';
      },
      { message: `${what}: the typing written` },
      col,
      typed,
    );
    assert.equal(await cellText(11, col), typed, what);
    assert.equal(await cellText(0, 0), 'name', `${what}: A1 is untouched`);
    assert.deepEqual((await drawnSelection()).cursor, [[11, col + 1]], `${what}: Tab moves on from the cell typed into`);
  }
  await app.x11.key(id, 'ctrl+s');
  const saved = (await app.waitForDownload('all.csv')).text.split('\n');
  assert.deepEqual([saved[0], saved[11]], ['name,qty,price,note', 'item11,7,20,6']);
});

test('End and Ctrl+End stop at the last column and row with text, not at the rows and columns that pad the sheet', async () => {
  // Three records of at most three fields, the last short, and the file's final line break.
  await openFile(app, app.fixture('ends.csv', 'a,b,c\n1,2,3\n4,5\n'));
  const id = await app.window();
  await app.click('td[data-r="1"][data-c="0"]');
  const cases = [
    ['End', [1, 2]],
    ['ctrl+Home', [0, 0]],
    ['ctrl+End', [2, 2]],
    ['Down', [3, 2]],
    ['Right', [3, 3]],
    ['End', [3, 2]],
  ];
  for (const [key, expected] of cases) {
    await app.x11.key(id, key);
    await cursorDrawnAt(expected, key);
  }
  // From the far corner of the padding back to the text's last cell; then a range to it.
  await app.x11.key(id, 'ctrl+Down');
  await app.x11.key(id, 'ctrl+Right');
  await cursorDrawnAt([49, 19], 'the far corner');
  await app.x11.key(id, 'ctrl+End');
  await cursorDrawnAt([2, 2], 'ctrl+End from T50');
  await app.x11.key(id, 'ctrl+Home');
  await app.x11.key(id, 'ctrl+shift+End');
  await app.waitFor(() => document.querySelectorAll('.spreadsheet td.selected').length === 9, { message: 'A1 to C3 selected' });
  assert.deepEqual((await drawnSelection()).cursor, [[2, 2]]);
});
