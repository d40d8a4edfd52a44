'use strict';
// Editing a grid read from a large file: the cursor crosses the windowed rows, and rows sorted,
// inserted and deleted save every record in the new order, also from a restored draft.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

// Chooses an item of the grid's context menu, opened by a right click on the cell `css` names.
async function chooseFromGridMenu(css, label) {
  await app.driver.actions().contextClick(await app.$(css)).perform();
  await app.waitFor(() => document.querySelector('.grid-menu'), { message: 'the grid menu' });
  await app.js(
    (text) => Array.from(document.querySelectorAll('.grid-menu button')).find((b) => b.textContent.endsWith(text)).click(),
    label,
  );
}

// A CSV of a header and `count` records with quoted commas, doubled quotes, line breaks inside
// quotes, some CR LF endings and short rows, ending with LF.
function bigCsv(count) {
  const lines = ['id,text,note'];
  for (let i = 1; i <= count; i++) {
    let raw = `v${i}`;
    if (i % 3 === 0) raw = `"a, ${i}"`;
    if (i % 7 === 0) raw = `"say ""${i}"""`;
    if (i % 11 === 0) raw = `"line\n${i}"`;
    lines.push(i % 17 === 0 ? `${i},${raw}` : `${i},${raw},é${i % 10}`);
    if (i % 13 === 0) lines[lines.length - 1] += '\r';
  }
  return { text: lines.join('\n') + '\n' };
}

test('a large grid: the cursor crosses its windowed rows; sort, insert, delete, undo and a restored draft save every record', async () => {
  const { text } = bigCsv(12000);
  await openFile(app, app.fixture('big.csv', text));
  const shown = () =>
    app.js(() => {
      const { row, col } = gridStates.get(getActiveTab()).selection;
      const cell = document.querySelector('.spreadsheet td.cursor');
      const box = document.querySelector('.spreadsheet').getBoundingClientRect();
      const rect = cell && cell.getBoundingClientRect();
      return { at: [row, col], drawn: Boolean(cell) && Number(cell.dataset.r) === row, inView: Boolean(rect) && rect.top >= box.top && rect.bottom <= box.bottom + 1 };
    });
  await app.click('td[data-r="1"][data-c="0"]');
  // The last row with text is the file's last record; the empty row after it is its final line break.
  for (const [key, row] of [['ctrl+end', 12000], ['down', 12001], ['ctrl+home', 0], ['pagedown', null], ['end', null]]) {
    await app.press(key);
    const now = await shown();
    if (row !== null) assert.equal(now.at[0], row, key);
    assert.ok(now.drawn && now.inView, `${key}: the cursor's row ${now.at[0]} is drawn and in view`);
  }

  // Right after a jump the window draws only the rows in view: a scroll at once still shows the
  // right rows, and the margin above the view comes back once the view stays put.
  const rowsOnScreen = () =>
    app.js(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const container = document.querySelector('.spreadsheet');
      const bottom = container.getBoundingClientRect().top + container.clientHeight;
      // The labels stick to the top of the view; their row does not.
      const top = container.querySelector('thead th').getBoundingClientRect().bottom;
      const rows = Array.from(container.querySelectorAll('tbody tr:not(.grid-spacer)'), (tr) => {
        const rect = tr.getBoundingClientRect();
        return { number: Number(tr.firstChild.textContent), inView: rect.bottom > top + 1 && rect.top < bottom - 1, above: rect.bottom <= top };
      });
      return { inView: rows.filter((r) => r.inView).map((r) => r.number), above: rows.filter((r) => r.above).length };
    });
  await app.press('ctrl+end');
  await app.js(() => (document.querySelector('.spreadsheet').scrollTop -= 5 * gridWindow.rowHeight));
  const scrolled = await rowsOnScreen();
  assert.ok(scrolled.inView.length > 5, `rows in view: ${scrolled.inView}`);
  assert.ok(
    scrolled.inView.every((n, i) => i === 0 || n === scrolled.inView[i - 1] + 1),
    `rows in view follow each other: ${scrolled.inView}`,
  );
  assert.ok(Math.abs(scrolled.inView.at(-1) - (12001 - 5)) <= 1, `the last row in view: ${scrolled.inView.at(-1)}`);
  await new Promise((resolve) => setTimeout(resolve, 600));
  assert.ok((await rowsOnScreen()).above > 0, 'rows drawn above the view again');

  // Descending by id under a kept header: every record in reverse, each copied as it was and
  // ended with the file's line break.
  const records = text.slice(0, -1).split(/\n(?=\d+,)/).map((line) => line.replace(/\r$/, ''));
  const [header, ...body] = records;
  await app.press('ctrl+home');
  await app.press('down');
  await app.js(() => {
    gridStates.get(getActiveTab()).keepHeader = true;
    return sortGridRows(true);
  });
  const reversed = [header, ...body.slice().reverse()];
  await app.press('ctrl+s');
  assert.equal((await app.waitForDownload('big.csv')).text, reversed.join('\n') + '\n');

  // A row inserted and typed into, a row deleted.
  await app.click('td[data-r="2"][data-c="0"]');
  await app.press('ctrl+=');
  await app.type('new,row');
  await app.press('Enter');
  await app.click('td.row-header[data-row="4"]');
  await app.press('ctrl+-');
  const changed = [header, reversed[1], '"new,row"', reversed[2], ...reversed.slice(4)];
  const saveAs = async () => {
    app.clearEvents();
    await app.press('ctrl+s');
    return fs.readFileSync((await app.waitForEvent('download-finished')).path, 'utf8');
  };

  // The draft keeps the row order: killed and restored, the grid saves as it was.
  assert.equal(await app.js(() => flushDrafts()), true);
  await app.killAndRestart();
  await app.waitFor(() => draftElements.offer.getClientRects().length > 0, { message: 'the offer to restore' });
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 1);
  assert.equal(await saveAs(), changed.join('\n') + '\n');

  // Undone step by step, the grid saves as the file it was read from.
  await app.click('td[data-r="1"][data-c="1"]');
  await app.js(() => sortGridRows(false));
  assert.equal(await app.js(() => gridStates.get(getActiveTab()).history.done.length), 1);
  await app.press('ctrl+z');
  assert.equal(await saveAs(), changed.join('\n') + '\n');
});


test('a frozen first row stays under the labels however far a large grid scrolls, and is drawn once', async () => {
  await openFile(app, app.fixture('frozen.csv', bigCsv(5000).text));
  await app.click('td[data-r="1"][data-c="0"]');
  await chooseFromGridMenu('td[data-r="1"][data-c="0"]', 'Freeze First Row');
  // A width set by hand holds for the rows drawn as the view scrolls.
  await app.js(() => setGridColumnWidth(1, 60));
  // Where row 0 is drawn, against the labels' bottom edge; and which row shows just under it.
  const frozen = () =>
    app.js(() => {
      const container = document.querySelector('.spreadsheet');
      const labels = container.querySelector('thead th[data-col="1"]').getBoundingClientRect();
      const drawn = container.querySelectorAll('td[data-r="0"][data-c="1"]');
      const rect = drawn.length === 1 ? drawn[0].getBoundingClientRect() : null;
      const under = rect && document.elementFromPoint(rect.left + 4, rect.top + 4);
      const below = rect && document.elementFromPoint(rect.left + 4, rect.bottom + 4);
      return {
        drawn: drawn.length,
        underLabels: Boolean(rect) && Math.abs(rect.top - labels.bottom) <= 2,
        shown: under ? under.closest('td')?.dataset.r : null,
        next: below ? Number(below.closest('td')?.dataset.r) : null,
        widths: [...new Set(Array.from(container.querySelectorAll('[data-col="1"], td[data-c="1"]'), (cell) => Math.round(cell.getBoundingClientRect().width)))],
      };
    });
  const expectFrozen = async (what) => {
    const now = await frozen();
    assert.deepEqual([now.drawn, now.underLabels, now.shown, now.widths], [1, true, '0', [60]], `${what}: ${JSON.stringify(now)}`);
    return now;
  };
  for (const at of [0.5, 0.999, 0.25]) {
    await app.js((f) => {
      const container = document.querySelector('.spreadsheet');
      container.scrollTop = f * container.scrollHeight;
    }, at);
    await app.js(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.ok((await expectFrozen(`scrolled to ${at}`)).next > 1000);
  }
  await app.press('ctrl+down');
  await expectFrozen('at the last row');
  // Going up, the cursor's row shows below the frozen row, never under it.
  for (const key of ['pageup', 'pageup', 'up']) {
    await app.press(key);
    await expectFrozen(key);
    const seen = await app.js(() => {
      const rect = document.querySelector('.spreadsheet td.cursor').getBoundingClientRect();
      return document.elementFromPoint(rect.left + 4, rect.top + 4)?.classList.contains('cursor');
    });
    assert.ok(seen, `${key}: the cursor's cell is not covered`);
  }
  await app.press('ctrl+up');
  assert.equal((await expectFrozen('back at the top')).next, 1, 'row 1 follows row 0');
  // Unfrozen, row 0 scrolls away with the others.
  await chooseFromGridMenu('.spreadsheet td.cursor', 'Freeze First Row');
  await app.press('ctrl+down');
  assert.equal((await frozen()).drawn, 0);
});

test('End and Ctrl+End in a grid of a million rows go to the last cell with text; Select All keeps the cursor', async () => {
  // 1,000,001 lines: a header and a million records of four fields, then the final line break.
  const lines = ['id,name,score,city'];
  for (let i = 1; i <= 1000000; i++) lines.push(`${i},name ${i},${i % 97},city ${i % 13}`);
  await openFile(app, app.fixture('million.csv', lines.join('\n') + '\n'));
  await app.waitFor(() => getActiveTab().content.length === 1000002, { timeoutMs: 60000, message: 'the million rows read' });
  const id = await app.window();
  const cursor = () =>
    app.js(() => {
      const cell = document.querySelector('.spreadsheet td.cursor');
      return cell && [Number(cell.dataset.r), Number(cell.dataset.c), cell.textContent, cell.parentElement.firstChild.textContent];
    });
  const after = async (key, expected) => {
    await app.x11.key(id, key);
    await app.waitFor((r, c) => document.querySelector(`.spreadsheet td.cursor[data-r="${r}"][data-c="${c}"]`), { timeoutMs: 5000 }, expected[0], expected[1]).catch(() => {});
    assert.deepEqual(await cursor(), expected, key);
  };
  await app.click('td[data-r="1"][data-c="0"]');
  await after('End', [1, 3, 'city 1', '2']);
  await after('ctrl+End', [1000000, 3, 'city 1', '1000001']);
  await after('Home', [1000000, 0, '1000000', '1000001']);
  await after('ctrl+Home', [0, 0, 'id', '1']);
  await after('ctrl+End', [1000000, 3, 'city 1', '1000001']);
  // Everything selected, what is typed goes into the cursor's cell.
  await app.x11.key(id, 'ctrl+a');
  await app.waitFor(() => document.querySelectorAll('.spreadsheet th.in-range').length === 20, { message: 'every column selected' });
  await app.x11.type(id, 'x');
  await app.x11.key(id, 'Return');
  await app.waitFor(() => gridRowAt(getActiveTab().content, 1000000)[3] === 'x' || gridRowAt(getActiveTab().content, 0)[0] !== 'id', { message: 'the typing written' });
  assert.deepEqual(await app.js(() => [gridRowAt(getActiveTab().content, 0)[0], gridRowAt(getActiveTab().content, 1000000)[3]]), ['id', 'x']);
});
