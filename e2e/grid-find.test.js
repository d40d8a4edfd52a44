'use strict';
// Find and replace in a grid read from a large file: every cell is searched, not only the rows
// drawn; the cursor goes to each match; Replace and Replace All are one undo step each, and a
// save copies every record the replacing did not change as it was.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

const ROWS = 60000;

// Records with quoted fields, doubled quotes and line breaks in quotes; "Lake" is in every
// 1000th record, once as a quoted field with a doubled quote.
function csvWithLakes() {
  const lines = ['id,place,note'];
  for (let i = 1; i <= ROWS; i++) {
    const place = i % 1000 === 500 ? (i === 30500 ? '"Lake ""Blue"""' : `Lake ${i}`) : `"Town, ${i}"`;
    lines.push(`${i},${place},"line\nbreak ${i % 9}"`);
  }
  return lines.join('\n') + '\n';
}

const findCount = () => app.text('#findCount');
const cursor = () =>
  app.js(() => {
    const { row, col } = gridStates.get(getActiveTab()).selection;
    const cell = document.querySelector('.spreadsheet td.cursor');
    const box = document.querySelector('.spreadsheet').getBoundingClientRect();
    const rect = cell && cell.getBoundingClientRect();
    return [row, col, Boolean(rect) && rect.top >= box.top && rect.bottom <= box.bottom + 1];
  });
const setQuery = (value, field = 'findQuery') =>
  app.js(
    (id, text) => {
      const input = document.getElementById(id);
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    field,
    value,
  );
const countSettled = () =>
  app.waitFor(() => {
    const text = document.getElementById('findCount').textContent;
    return !text.startsWith('Counting') && text;
  });

test('find in a large grid counts every cell, goes to each match, and replaces as single undo steps', async () => {
  const text = csvWithLakes();
  await openFile(app, app.fixture('lakes.csv', text));
  await app.click('td[data-r="1"][data-c="0"]');
  await app.press('ctrl+f');
  await app.type('lake');
  assert.equal(await countSettled(), '1 of 60');
  assert.deepEqual(await cursor(), [500, 1, true]);
  // The drawn cells holding a match are marked, the current one apart.
  const marks = () =>
    app.js(() => ({
      all: Array.from(document.querySelectorAll('.spreadsheet td.find-match'), (td) => td.dataset.r),
      current: Array.from(document.querySelectorAll('.spreadsheet td.find-current'), (td) => td.textContent),
    }));
  assert.deepEqual(await marks(), { all: ['500'], current: ['Lake 500'] });
  await app.press('Enter');
  assert.equal(await findCount(), '2 of 60');
  assert.deepEqual(await cursor(), [1500, 1, true]);
  await app.press('shift+Enter');
  await app.press('shift+Enter');
  assert.equal(await findCount(), '60 of 60');
  assert.deepEqual(await cursor(), [59500, 1, true]);

  // The options, and queries across a doubled quote and a delimiter inside quotes.
  await app.click('#findMatchCase');
  assert.equal(await countSettled(), 'No matches');
  await app.click('#findMatchCase');
  for (const [query, count] of [
    ['Lake "Blue"', '1 of 1'],
    ['Town, 5999', '2 of 11'], // from the cursor on row 30500: 5999, then 59990 to 59999
    ['Lake 1', '1 of 11'], // Lake 1500, and 10500 to 19500
  ]) {
    await setQuery(query);
    assert.equal(await countSettled(), count, JSON.stringify(query));
  }
  await app.click('#findWholeWord');
  assert.equal(await countSettled(), 'No matches', 'no "Lake 1" stands as a whole word');
  await app.click('#findWholeWord');

  // Replace one, then all; each is one step of the grid's undo.
  await setQuery('Lake');
  await countSettled();
  await app.js(() => openFindBar(true));
  await setQuery('Pond', 'replaceText');
  const current = (await cursor()).slice(0, 2);
  await app.click('[data-action="replaceCurrentMatch"]');
  assert.match(await findCount(), / of 59$/);
  assert.equal(await app.js((r, c) => gridRowAt(getActiveTab().content, r)[c], ...current), `Pond ${current[0]}`);
  await app.js(() => hostRunOperation('undo'));
  assert.equal(await app.js((r, c) => gridRowAt(getActiveTab().content, r)[c], ...current), `Lake ${current[0]}`);
  await app.js(() => runFind(false));
  assert.match(await countSettled(), / of 60$/);

  await app.click('[data-action="replaceAllMatches"]');
  assert.equal(await countSettled(), 'No matches');
  app.clearEvents();
  await app.press('ctrl+s');
  const replaced = text.replace(/Lake/g, 'Pond');
  assert.equal((await app.waitForDownload('lakes.csv')).text, replaced, 'only the replaced records are written anew');
  await app.js(() => hostRunOperation('undo'));
  await app.js(() => runFind(false));
  assert.match(await countSettled(), / of 60$/);
  assert.equal(await app.js(() => gridRowAt(getActiveTab().content, 30500)[1]), 'Lake "Blue"');
});
