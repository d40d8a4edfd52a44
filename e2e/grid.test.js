'use strict';
// The spreadsheet view: labels, ragged rows, cells as text, typing into the
// grid, the default grid and content that is not a grid.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useApp } = require('./lib');
const { tabState } = require('./workspace');
const { openFile } = require('./lib/open-files');

const app = useApp();

// What the view shows: column labels, and per row its number and cell texts.
function gridView() {
  return app.js(() => {
    const table = document.querySelector('.spreadsheet table');
    const [head, ...rows] = Array.from(table.rows);
    return {
      labels: Array.from(head.cells, (c) => c.textContent),
      rows: rows.map((row) => Array.from(row.cells, (c) => c.textContent)),
    };
  });
}

// The cursor's cell and the selected range, as the view draws them.
function cursor() {
  return app.js(() => {
    const { row, col, anchorRow, anchorCol } = gridStates.get(getActiveTab()).selection;
    const cell = document.querySelector('.spreadsheet td.cursor');
    return {
      at: [row, col],
      anchor: [anchorRow, anchorCol],
      drawn: cell && [Number(cell.dataset.r), Number(cell.dataset.c)],
      focused: document.activeElement.classList.contains('spreadsheet'),
    };
  });
}

const cellText = (r, c) => app.js((row, col) => gridRowAt(getActiveTab().content, row)[col], r, c);

const drawnRows = () => app.js(() => document.querySelectorAll('.spreadsheet tbody tr').length);

test('a new spreadsheet shows 20 columns A to T and 50 numbered rows, and is one Tab stop', async () => {
  await app.js(() => newDocument('sheet'));
  await app.waitFor(() => document.querySelectorAll('.spreadsheet tbody tr').length === 50);
  const view = await gridView();
  assert.deepEqual(view.labels, ['Row', ...'ABCDEFGHIJKLMNOPQRST']);
  assert.deepEqual(view.rows.map((r) => r[0]), Array.from({ length: 50 }, (_, i) => String(i + 1)));
  assert.ok(view.rows.every((r) => r.length === 21 && r.slice(1).every((c) => c === '')));
  assert.equal(await app.js(() => document.activeElement.className), 'spreadsheet', 'the grid takes the focus, no cell');
  assert.deepEqual(
    await app.js(() => {
      const grid = document.querySelector('.spreadsheet');
      return [grid.tabIndex, grid.querySelectorAll('[tabindex], [contenteditable]').length, grid.querySelector('table').getAttribute('role')];
    }),
    [0, 0, 'grid'],
  );
});

test('labels past Z go on AA, AB…; ragged rows show all their cells; values show as text', async () => {
  const wide = Array.from({ length: 30 }, (_, i) => `c${i}`);
  await app.js((row) => createTab('wide.csv', 'csv', [row]), wide);
  assert.deepEqual((await gridView()).labels.slice(25), ['Y', 'Z', 'AA', 'AB', 'AC', 'AD']);

  await app.js(() => createTab('ragged.csv', 'csv', [
    ['<b>x</b>', '&amp;', 'c'],
    ['1', '2', '3', '4', '5'],
    [],
    [42, true, null, 1.5e-7, [1, 'a'], { k: 1 }],
  ]));
  const view = await gridView();
  assert.deepEqual(view.labels, ['Row', 'A', 'B', 'C', 'D', 'E', 'F']);
  assert.deepEqual(view.rows, [
    ['1', '<b>x</b>', '&amp;', 'c', '', '', ''],
    ['2', '1', '2', '3', '4', '5', ''],
    ['3', '', '', '', '', '', ''],
    ['4', '42', 'true', 'null', '1.5e-7', '[1,"a"]', '{"k":1}'],
  ]);
  assert.equal(await app.js(() => document.querySelectorAll('.spreadsheet td b').length), 0);
});

test('a grid draws the rows in view first and the rest after; what needs a later row draws it at once', async () => {
  // As shown: rows up to the view's bottom, not all 50.
  const first = await app.js(() => {
    newDocument('sheet');
    const box = document.querySelector('.spreadsheet');
    const rows = box.querySelectorAll('tbody tr');
    const last = rows[rows.length - 1].getBoundingClientRect();
    return { rows: rows.length, coversView: last.bottom >= box.getBoundingClientRect().bottom };
  });
  assert.ok(first.rows < 50 && first.coversView, JSON.stringify(first));
  await app.waitFor(() => document.querySelectorAll('.spreadsheet tbody tr').length === 50);

  // Going to a row not yet drawn, in the same turn as the grid is shown.
  const jumped = await app.js(() => {
    newDocument('sheet');
    gridStates.get(getActiveTab()).selection = gridSelection(48, 3);
    scrollGridCursorIntoView();
    paintGridSelection();
    const cell = document.querySelector('.spreadsheet td.cursor');
    const box = document.querySelector('.spreadsheet').getBoundingClientRect();
    const rect = cell && cell.getBoundingClientRect();
    return { drawn: document.querySelectorAll('.spreadsheet tbody tr').length, inView: !!rect && rect.bottom <= box.bottom };
  });
  assert.deepEqual(jumped, { drawn: 50, inView: true });
});

test('a cell with line breaks shows them as spaces on its row\'s one line, however long', async () => {
  const long = 'line of text\n'.repeat(400);
  await app.js((text) => createTab('breaks.csv', 'csv', [['a', 'b\nc'], ['x', text], ['y', 'z']]), long);
  const rows = await app.js(() =>
    Array.from(document.querySelectorAll('.spreadsheet tbody tr'), (tr) => tr.getBoundingClientRect().height).slice(0, 3),
  );
  assert.equal(new Set(rows).size, 1, `row heights ${rows}`);
  assert.equal(await app.js(() => document.querySelector('.spreadsheet td[data-r="0"][data-c="1"]').textContent), 'b\nc');
});

test('keys move the cell cursor as in a data grid, and the view follows it', async () => {
  // Text reaches row 45 and column R of the 50 × 20 sheet: End and Ctrl+End stop there.
  await app.js(() => {
    const grid = Array.from({ length: 50 }, () => Array(20).fill(''));
    grid[0][0] = 'top';
    grid[44][17] = 'last';
    createTab('keys.csv', 'csv', grid);
  });
  await app.click('td[data-r="2"][data-c="1"]');
  const cases = [
    ['right', [2, 2]],
    ['down', [3, 2]],
    ['left', [3, 1]],
    ['up', [2, 1]],
    ['tab', [2, 2]],
    ['shift+tab', [2, 1]],
    ['shift+enter', [1, 1]],
    ['home', [1, 0]],
    ['left', [1, 0]],
    ['end', [1, 17]],
    ['right', [1, 18]],
    ['end', [1, 17]],
    ['ctrl+end', [44, 17]],
    ['down', [45, 17]],
    ['ctrl+home', [0, 0]],
    ['up', [0, 0]],
    ['pagedown', null],
    ['pageup', [0, 0]],
  ];
  for (const [key, expected] of cases) {
    await app.press(key);
    const now = await cursor();
    if (expected) assert.deepEqual(now.at, expected, key);
    else assert.ok(now.at[0] > 5 && now.at[1] === 0, `${key}: ${now.at}`);
    assert.deepEqual(now.drawn, now.at, `${key}: the cursor is drawn`);
    assert.ok(now.focused, `${key}: the grid keeps the focus`);
  }
  // The cursor's cell is in view after a jump.
  await app.press('ctrl+end');
  assert.ok(
    await app.js(() => {
      const box = document.querySelector('.spreadsheet').getBoundingClientRect();
      const cell = document.querySelector('td.cursor').getBoundingClientRect();
      return cell.bottom <= box.bottom + 1 && cell.right <= box.right + 1;
    }),
  );
  // Shift extends a range from the anchor; a plain move leaves one cell.
  await app.press('ctrl+home');
  await app.press('shift+down');
  await app.press('shift+right');
  assert.deepEqual(await cursor().then((c) => [c.at, c.anchor]), [[1, 1], [0, 0]]);
  assert.equal(await app.js(() => document.querySelectorAll('td.selected').length), 4);
});

test('typing replaces a cell; Enter, F2 and a double-click edit it in place', async () => {
  await app.js(() => createTab('t.csv', 'csv', [['Søren', 'b'], ['c', 'd'], ['', '']]));
  await app.click('td[data-r="0"][data-c="0"]');
  await app.type('Soren');
  await app.press('Enter');
  assert.deepEqual([await cellText(0, 0), (await cursor()).at], ['Soren', [1, 0]], 'typing replaces, Enter commits and moves down');

  await app.press('F2');
  await app.type('<i>x</i>');
  await app.press('alt+Enter');
  await app.type('y');
  await app.press('tab');
  assert.deepEqual([await cellText(1, 0), (await cursor()).at], ['c<i>x</i>\ny', [1, 1]], 'F2 appends; Alt+Enter breaks the line');

  await app.press('Enter');
  await app.type('gone');
  await app.press('Escape');
  assert.deepEqual([await cellText(1, 1), (await cursor()).at], ['d', [1, 1]], 'Escape cancels');

  await app.driver.actions().doubleClick(await app.$('td[data-r="0"][data-c="1"]')).perform();
  await app.type('2');
  await app.press('Enter');
  assert.equal(await cellText(0, 1), 'b2');
  assert.equal(await app.js(() => document.querySelectorAll('.spreadsheet td b, .spreadsheet td i').length), 0);

  await app.press('Delete');
  assert.equal(await cellText(1, 1), '');
  assert.equal((await tabState(app)).shown[0].text, 't.csv •');

  // Saving in the middle of an edit saves the edit.
  await app.press('F2');
  await app.type('!');
  await app.press('ctrl+s');
  assert.match((await app.waitForDownload('t.csv')).text, /^Soren,b2\n"c<i>x<\/i>\ny",!\n/);
});

test('a range copies and pastes through the clipboard, growing the grid from the cursor', async () => {
  await app.js(() => createTab('c.csv', 'csv', [['a', 'tab\there'], ['multi\nline', 'd'], ['', '']]));
  await app.click('td[data-r="0"][data-c="0"]');
  await app.press('shift+down');
  await app.press('shift+right');
  await app.press('ctrl+c');
  await app.click('td[data-r="2"][data-c="1"]');
  await app.press('ctrl+v');
  const grid = await app.js(() => getActiveTab().content);
  assert.equal(grid.length, 4, 'a row was added');
  assert.deepEqual(grid.map((row) => row.slice(0, 3)), [
    ['a', 'tab\there', ''],
    ['multi\nline', 'd', ''],
    ['', 'a', 'tab\there'],
    ['', 'multi\nline', 'd'],
  ]);
  assert.deepEqual(await cursor().then((c) => [c.at, c.anchor]), [[2, 1], [3, 2]], 'the pasted range is selected');
  // Cut clears the range; one undo brings it back.
  await app.press('ctrl+x');
  assert.deepEqual(await app.js(() => getActiveTab().content.slice(2).map((row) => row.slice(1, 3))), [['', ''], ['', '']]);
  await app.press('ctrl+z');
  assert.deepEqual(await app.js(() => getActiveTab().content[3].slice(1, 3)), ['multi\nline', 'd']);

  // A table copied from a document pastes as cells of text; nothing in its markup runs.
  await app.js(() => {
    const data = new DataTransfer();
    data.setData('text/html', '<table><tr><td>x<br>y</td><td><b>&lt;z&gt;</b><img src=x onerror="window.ran=1"></td></tr></table>');
    data.setData('text/plain', 'x y <z>');
    gridStates.get(getActiveTab()).selection = gridSelection(0, 2);
    document.querySelector('.spreadsheet').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  assert.deepEqual(await app.js(() => [getActiveTab().content[0].slice(2, 4), window.ran]), [['x\ny', '<z>'], null]);
});

test('undo and redo take back each kind of step, one at a time', async () => {
  await app.js(() => createTab('u.csv', 'csv', [['2', 'b'], ['1', 'a'], ['3', 'c'], ['4', 'd']]));
  const rows = () => app.js(() => getActiveTab().content.map((row) => row.slice(0, 3).join('|')));
  const states = [await rows()];
  const steps = [
    async () => { await app.click('td[data-r="0"][data-c="1"]'); await app.type('x'); await app.press('Enter'); },
    async () => { await app.press('Delete'); },
    async () => {
      await app.click('td[data-r="0"][data-c="0"]');
      await app.press('shift+right');
      await app.press('ctrl+c');
      await app.click('td[data-r="3"][data-c="1"]');
      await app.press('ctrl+v');
    },
    async () => { await app.click('td[data-r="0"][data-c="0"]'); await app.press('ctrl+='); },
    async () => { await app.press('ctrl+-'); },
    async () => { await app.click('td.row-header[data-row="2"]'); await app.press('ctrl+-'); },
    async () => { await app.click('td[data-r="0"][data-c="0"]'); await app.js(() => sortGridRows(false)); },
    async () => { await app.click('th[data-col="1"]'); await app.press('ctrl+='); },
    async () => { await app.press('ctrl+-'); },
  ];
  for (const step of steps) {
    await step();
    states.push(await rows());
    assert.notDeepEqual(states.at(-1), states.at(-2), `step ${states.length - 1} changed the grid`);
  }
  for (let i = steps.length - 1; i >= 0; i--) {
    await app.press('ctrl+z');
    assert.deepEqual(await rows(), states[i], `undo to ${i}`);
  }
  for (let i = 1; i <= steps.length; i++) {
    await app.press('ctrl+shift+z');
    assert.deepEqual(await rows(), states[i], `redo to ${i}`);
  }

  // Edit ▸ Undo and Redo take the grid's steps, and the cells drawn follow.
  const drawn = () => app.js(() => Array.from(document.querySelectorAll('.spreadsheet tbody tr'), (tr) => Array.from(tr.cells).slice(1, 4).map((td) => td.textContent).join('|')));
  for (const [operation, state] of [['undo', steps.length - 1], ['undo', steps.length - 2], ['redo', steps.length - 1]]) {
    assert.equal(await app.js((name) => hostRunOperation(name), operation), true);
    assert.deepEqual(await rows(), states[state], `${operation} from the menu to ${state}`);
    assert.deepEqual(await drawn(), states[state], `${operation} from the menu: the cells drawn`);
  }
});

test('Edit ▸ Undo in a cell being edited, and in a document, is the engine\'s', async () => {
  await app.js(() => createTab('e.csv', 'csv', [['a', 'b']]));
  await app.click('td[data-r="0"][data-c="0"]');
  await app.press('F2');
  await app.type('xy');
  await app.js(() => hostRunOperation('undo'));
  await app.press('Enter');
  assert.deepEqual(await app.js(() => [getActiveTab().content[0][0], gridStates.get(getActiveTab()).history.done.length]), ['a', 0]);

  await app.js(() => newDocument('doc'));
  const text = () => app.js(() => document.querySelector('.editor-content').textContent);
  const before = await text();
  await app.click('.editor-content');
  await app.type('hello');
  assert.notEqual(await text(), before);
  await app.js(() => hostRunOperation('undo'));
  assert.equal(await text(), before);
});

test('sorting by the cursor column from the menu: numbers, text, a header row, equal rows in order', async () => {
  const file = app.fixture('sort.csv', 'name,score\r\nbob,10\r\neve,9\r\nalice,10\r\n"carl, jr",-2\r\ndave,\r\nada,9\r\n');
  await openFile(app, file);
  const menu = async (label, col) => {
    await app.driver.actions().contextClick(await app.$(`td[data-r="1"][data-c="${col}"]`)).perform();
    await app.waitFor(() => document.querySelector('.grid-menu'));
    await app.js((text) => Array.from(document.querySelectorAll('.grid-menu button')).find((b) => b.textContent.endsWith(text)).click(), label);
    await app.waitFor(() => !gridStates.get(getActiveTab()).busy);
  };
  // The header row is kept without being asked: a text over numbers. The menu and the status
  // bar say so.
  const keepsHeader = async () => {
    await app.driver.actions().contextClick(await app.$('td[data-r="1"][data-c="0"]')).perform();
    const item = await app.waitFor(() =>
      Array.from(document.querySelectorAll('.grid-menu button')).find((b) => b.textContent.endsWith('Sort Keeps First Row as Header')),
    );
    const checked = await app.js((button) => button.getAttribute('aria-checked'), item);
    await app.press('Escape');
    return checked;
  };
  assert.equal(await keepsHeader(), 'true');
  await menu('Sort Descending', 1);
  assert.match(await app.text('#statusNotice'), /Sorted by column B, descending; row 1 stayed on top as a header/);
  const save = async () => {
    app.clearEvents();
    await app.press('ctrl+s');
    return fs.readFileSync((await app.waitForEvent('download-finished')).path, 'utf8');
  };
  assert.equal(await save(), 'name,score\r\nbob,10\r\nalice,10\r\neve,9\r\nada,9\r\n"carl, jr",-2\r\ndave,\r\n');
  await menu('Sort Ascending', 0);
  assert.equal(await save(), 'name,score\r\nada,9\r\nalice,10\r\nbob,10\r\n"carl, jr",-2\r\ndave,\r\neve,9\r\n');
  // Told otherwise, the first row sorts with the rest: as text, after the numbers.
  await menu('Sort Keeps First Row as Header', 1);
  assert.equal(await keepsHeader(), 'false');
  await menu('Sort Ascending', 1);
  assert.match(await app.text('#statusNotice'), /row 1 was sorted with the rest/);
  assert.equal(await save(), '"carl, jr",-2\r\nada,9\r\neve,9\r\nalice,10\r\nbob,10\r\nname,score\r\ndave,\r\n');
});

test('rows and columns insert and delete from keys and the menu', async () => {
  await app.js(() => createTab('r.csv', 'csv', [['a', 'b'], ['c', 'd']]));
  await app.click('td[data-r="1"][data-c="0"]');
  await app.press('ctrl+=');
  await app.click('th[data-col="0"]');
  await app.press('ctrl+=');
  assert.deepEqual(await app.js(() => getActiveTab().content.map((row) => row.slice(0, 3))), [['', 'a', 'b'], ['', '', ''], ['', 'c', 'd']]);
  await app.click('td.row-header[data-row="1"]');
  await app.press('ctrl+-');
  await app.click('th[data-col="0"]');
  await app.press('ctrl+-');
  assert.deepEqual(await app.js(() => getActiveTab().content.map((row) => row.slice(0, 2))), [['a', 'b'], ['c', 'd']]);

  // A width set by hand stays with its column as columns go in and out before it, and comes
  // back with the column when its deletion is undone.
  await app.js(() => setGridColumnWidth(1, 150));
  const labelWidths = () => app.js(() => Array.from(document.querySelectorAll('th[data-col]'), (th) => th.style.width));
  await app.click('th[data-col="0"]');
  await app.press('ctrl+=');
  assert.deepEqual(await labelWidths(), ['', '', '150px'], 'moved right by an insert before it');
  await app.click('th[data-col="2"]');
  await app.press('ctrl+-');
  assert.deepEqual(await labelWidths(), ['', ''], 'gone with its column');
  await app.press('ctrl+z');
  assert.deepEqual(await labelWidths(), ['', '', '150px'], 'back with its column');
  await app.press('ctrl+z');
  assert.deepEqual(await labelWidths(), ['', '150px'], 'back in place when the insert is undone');
});

test('a column label\'s edge drags to a width, and a double-click on it fits the column', async () => {
  await app.js(() => createTab('w.csv', 'csv', [['a', 'b', 'c'], ['x', 'a rather long text that wants a wide column', 'y']]));
  // The label's width and that of a cell below it, which the table keeps equal.
  const widths = () =>
    app.js(() => [
      document.querySelector('th[data-col="1"]').getBoundingClientRect().width,
      document.querySelector('td[data-r="0"][data-c="1"]').getBoundingClientRect().width,
    ]);
  const edgeAt = () =>
    app.js(() => {
      const rect = document.querySelector('th[data-col="1"] .column-edge').getBoundingClientRect();
      return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
    });
  const drag = async (by) => {
    const { x, y } = await edgeAt();
    await app.driver.actions().move({ x, y }).press().move({ x: x + Math.round(by / 2), y }).move({ x: x + by, y }).release().perform();
  };
  const [start] = await widths();
  // Wider, narrower, and narrower than the column's text, which is then cut.
  for (const expected of [start + 90, start + 30, 60]) {
    const [before] = await widths();
    await drag(Math.round(expected - before));
    const [label, cell] = await widths();
    assert.ok(Math.abs(label - expected) <= 2, `dragged from ${before}: ${label}, expected ${expected}`);
    assert.ok(Math.abs(cell - label) <= 1, `the column's cells follow: ${cell} against ${label}`);
  }
  // The drag did not select cells or move the cursor.
  assert.deepEqual(await app.js(() => gridStates.get(getActiveTab()).selection), { row: 0, col: 0, anchorRow: 0, anchorCol: 0 });

  const { x, y } = await edgeAt();
  await app.driver.actions().move({ x, y }).doubleClick().perform();
  const textWidth = await app.js(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('td[data-r="1"][data-c="1"]'));
    return range.getBoundingClientRect().width;
  });
  const [label, cell] = await widths();
  assert.ok(label >= textWidth && label <= textWidth + 40, `fitted to the longest text (${textWidth}): ${label}`);
  assert.ok(Math.abs(cell - label) <= 1);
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
        return [e instanceof Error, document.getElementById('editorArea').children.length, tabs.length, nolviTest.activeTabId()];
      }
    }, content);
    assert.deepEqual(outcome, [true, 0, 1, 1], JSON.stringify(content));
    assert.deepEqual(await app.js(() => [tabs[0].content, tabs[0].modified]), [content, false]);
  }
});
