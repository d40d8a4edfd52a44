'use strict';
// The spreadsheet view: labels, ragged rows, cells as text, typing into the
// grid, the default grid and content that is not a grid.

const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { statusFields, tabState } = require('./workspace');

const app = useApp();

// What the view shows: column labels, and per row its number and cell texts.
function gridView() {
  return app.js(() => {
    const table = document.querySelector('.spreadsheet table');
    const [head, ...rows] = Array.from(table.rows);
    return {
      labels: Array.from(head.cells, (c) => c.textContent),
      rows: rows.map((row) => Array.from(row.cells, (c) => c.textContent)),
      editable: rows.every((row) => Array.from(row.cells).every((c, i) => (i === 0) !== c.isContentEditable)),
    };
  });
}

test('a new spreadsheet shows 20 columns A to T and 50 numbered rows of empty cells', async () => {
  await app.js(() => newDocument('sheet'));
  const view = await gridView();
  assert.deepEqual(view.labels, ['', ...'ABCDEFGHIJKLMNOPQRST']);
  assert.deepEqual(view.rows.map((r) => r[0]), Array.from({ length: 50 }, (_, i) => String(i + 1)));
  assert.ok(view.rows.every((r) => r.length === 21 && r.slice(1).every((c) => c === '')));
  assert.ok(view.editable, 'data cells are editable, row numbers are not');
  assert.equal(await app.js(() => document.activeElement.tagName), 'BODY', 'no cell takes the focus');
});

test('labels past Z go on A1, B1…; ragged rows show all their cells; values show as text', async () => {
  const wide = Array.from({ length: 30 }, (_, i) => `c${i}`);
  await app.js((row) => createTab('wide.csv', 'csv', [row]), wide);
  assert.deepEqual((await gridView()).labels.slice(25), ['Y', 'Z', 'A1', 'B1', 'C1', 'D1']);

  await app.js(() => createTab('ragged.csv', 'csv', [
    ['<b>x</b>', '&amp;', 'c'],
    ['1', '2', '3', '4', '5'],
    [],
    [42, true, null, 1.5e-7, [1, 'a'], { k: 1 }],
  ]));
  const view = await gridView();
  assert.deepEqual(view.labels, ['', 'A', 'B', 'C']);
  assert.deepEqual(view.rows, [
    ['1', '<b>x</b>', '&amp;', 'c'],
    ['2', '1', '2', '3', '4', '5'],
    ['3'],
    ['4', '42', 'true', 'null', '1.5e-7', '[1,"a"]', '{"k":1}'],
  ]);
  assert.equal(await app.js(() => document.querySelectorAll('.spreadsheet td b').length), 0);
});

test('typing into a cell writes the grid and marks the tab, but leaves the status bar until the next render', async () => {
  await app.js(() => newDocument('sheet'));
  await app.click('td[data-r="2"][data-c="1"]');
  await app.type('a<i>b</i> & c');
  assert.equal(await app.js(() => tabs[0].content[2][1]), 'a<i>b</i> & c');
  assert.equal((await tabState(app)).shown[0].text, 'Untitled Spreadsheet •');
  assert.deepEqual(await statusFields(app), ['Untitled Spreadsheet', '', '', 'SHEET']);

  await app.click('#tabBar .tab');
  assert.deepEqual(await statusFields(app), ['Untitled Spreadsheet', '(modified)', '', 'SHEET']);
  assert.equal((await gridView()).rows[2][2], 'a<i>b</i> & c');
});

test('markup that editing puts into a cell never reaches the grid', async () => {
  await app.js(() => newDocument('sheet'));
  await app.click('td[data-r="0"][data-c="0"]');
  await app.type('one');
  await app.press('Enter');
  await app.type('two');
  await app.press('ctrl+b');
  await app.type('three');
  // Cells keep their white space as typed, so Enter is a line break of the text, not an element.
  const stored = await app.js(() => tabs[0].content[0][0]);
  assert.equal(stored, 'one\ntwothree');
  await app.js(() => switchTab(1));
  assert.deepEqual(await app.js(() => [document.querySelector('td[data-r="0"][data-c="0"]').innerHTML]), [
    'one\ntwothree',
  ]);
});

test('empty contents get a default grid without marking the tab', async () => {
  for (const content of [[], '', null, 0, false, 7, true, { rows: 1 }]) {
    await app.js((c) => createTab('e.csv', 'csv', c), content);
    const tab = await app.js(() => getActiveTab());
    assert.equal(tab.content.length, 50, JSON.stringify(content));
    assert.ok(tab.content.every((r) => r.length === 20 && r.every((c) => c === '')));
    assert.equal(tab.modified, false);
  }
});

test('content that is not a grid fails the render, leaving the area empty and the tab open and unchanged', async () => {
  for (const content of ['a,b', [['ok'], 'row']]) {
    await app.reload();
    const outcome = await app.js((c) => {
      try {
        createTab('bad', 'sheet', c);
        return 'rendered';
      } catch (e) {
        return [e instanceof Error, document.getElementById('editorArea').children.length, tabs.length, activeTabId];
      }
    }, content);
    assert.deepEqual(outcome, [true, 0, 1, 1], JSON.stringify(content));
    assert.deepEqual(await app.js(() => [tabs[0].content, tabs[0].modified]), [content, false]);
  }
});
