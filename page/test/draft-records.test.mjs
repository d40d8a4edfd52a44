// Drafts of unsaved documents: when pending drafts are due, which stored records are offered and
// in what order, and the content a draft gives back (a grid from its source text and its changed
// rows).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { COMPACT_GRID_MIN_CHARS, compactGridStores } from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import {
  draftDocumentContent,
  draftDueTime,
  draftKeyRun,
  draftOfferText,
  draftRecord,
  draftsAfterRestart,
  draftsToOffer,
  isDraftRecord,
  restartNoticeText,
  tabsNotBroughtBack,
  restoredDraftContent,
} from '../core/draft-records.js';
import { gridRowAt } from '../core/grid-model.js';
import { plain } from './plain.mjs';

const run = (id, started = 1000) => ({ id, started });
const note = (id, name, extra = {}) => ({ id, name, type: 'txt', content: '<p>x</p>', edits: 3, ...extra });
const recordOf = (runId, tab, fields = {}) =>
  plain(draftRecord(run(runId, fields.started ?? 1000), tab, { order: 0, active: false, time: 5000, ...fields }));

test('a draft is due a pause after the last change, and at most 1.5 s after the first', () => {
  const cases = [
    // first change, last change, due
    [0, 0, 1000],
    [0, 400, 1400],
    [0, 500, 1500],
    [0, 1400, 1500],
    [0, 9000, 1500],
  ];
  for (const [first, last, due] of cases) assert.equal(draftDueTime(first, last), due, `${first}..${last}`);
});

test('a record holds what restoring and saving need, and the file description as it is', () => {
  const file = { format: 'csv', encoding: 'windows-1252', bom: false, lineEnding: '\r\n', finalNewline: true };
  const record = recordOf('r1', note(7, 'a.csv', { type: 'csv', file }), { order: 2, active: true });
  assert.deepEqual(record, {
    key: 'r1/7',
    run: 'r1',
    runStarted: 1000,
    tabId: 7,
    name: 'a.csv',
    type: 'csv',
    edits: 3,
    order: 2,
    active: true,
    time: 5000,
    kind: 'content',
    file,
  });
  assert.ok(isDraftRecord(record));
  assert.equal(draftKeyRun(record.key), 'r1');
  assert.equal(draftKeyRun([record.key, 12]), 'r1', 'a row is keyed [draft key, row]');
  assert.equal('file' in recordOf('r1', note(1, 'new', { file: null })), false);
});

test('stored records that cannot be restored are not offered', () => {
  const good = recordOf('r1', note(1, 'a'));
  const bad = [
    ['not an object', 'draft'],
    ['null', null],
    ['key of another tab', { ...good, key: 'r1/2' }],
    ['name missing', { ...good, name: undefined }],
    ['unknown kind', { ...good, kind: 'zip' }],
    ['order not a number', { ...good, order: 'first' }],
    ['time NaN', { ...good, time: NaN }],
    ['file not an object', { ...good, file: 'a.txt' }],
    ['text grid of a document', { ...good, kind: 'text-grid', delim: ',', length: 3 }],
    ['text grid with another delimiter', { ...good, type: 'csv', kind: 'text-grid', delim: ';', length: 3 }],
    ['text grid without length', { ...good, type: 'csv', kind: 'text-grid', delim: ',' }],
    ['source base off a boundary', { ...good, type: 'csv', kind: 'text-grid', delim: ',', length: 3, sourceBase: 7 }],
    ['source base not a number', { ...good, type: 'csv', kind: 'text-grid', delim: ',', length: 3, sourceBase: '0' }],
  ];
  for (const [label, record] of bad) assert.equal(isDraftRecord(record), false, label);
  assert.ok(isDraftRecord({ ...good, type: 'csv', kind: 'text-grid', delim: '\t', length: 3 }));
  assert.ok(isDraftRecord({ ...good, type: 'csv', kind: 'text-grid', delim: ',', length: 3, sourceBase: 2 ** 33 }));
  assert.equal(
    draftsToOffer(
      bad.map(([, record]) => record),
      'now',
    ),
    null,
  );
});

test('the offer holds the drafts of earlier runs in their tab order, with the latest run active', () => {
  const records = [
    recordOf('now', note(1, 'this run')),
    recordOf('late', note(4, 'late second'), { started: 3000, order: 5, time: 9000 }),
    recordOf('late', note(2, 'late first'), { started: 3000, order: 1, active: true, time: 8000 }),
    recordOf('early', note(9, 'early'), { started: 2000, order: 0, active: true, time: 7000 }),
    { broken: true },
  ];
  const offer = draftsToOffer(records, 'now');
  assert.deepEqual(
    offer.drafts.map((record) => record.name),
    ['early', 'late first', 'late second'],
  );
  assert.equal(offer.active, 1);
  assert.equal(offer.time, 9000);

  const noneActive = draftsToOffer([recordOf('a', note(1, 'one')), recordOf('a', note(2, 'two'), { order: 1 })], 'now');
  assert.equal(noneActive.active, 1, 'the last one when the active tab had no draft');
  assert.equal(draftsToOffer([recordOf('now', note(1, 'mine'))], 'now'), null);
});

test('after a restart, the stopped run’s drafts come back in their order and the earlier ones stay on offer', () => {
  const records = [
    recordOf('stopped', note(3, 'third'), { started: 3000, order: 2 }),
    recordOf('stopped', note(1, 'first'), { started: 3000, order: 0 }),
    recordOf('stopped', note(2, 'second'), { started: 3000, order: 1, active: true }),
    recordOf('yesterday', note(7, 'old'), { started: 1000, active: true }),
    { broken: true },
    null,
  ];
  const { restore, offer } = draftsAfterRestart(records, 'now', 'stopped');
  assert.deepEqual(
    restore.drafts.map((record) => record.name),
    ['first', 'second', 'third'],
  );
  assert.equal(restore.active, 1, 'the tab that was active is shown');
  assert.deepEqual(
    offer.drafts.map((record) => record.name),
    ['old'],
  );
  const cases = [
    // what the stopped run was (unknown before the first start that noted it), what comes back, what stays
    ['stopped run with no drafts', 'quiet', null, ['old', 'first', 'second', 'third']],
    ['no run noted', null, null, ['old', 'first', 'second', 'third']],
    ['the current run is never brought back', 'now', null, ['old', 'first', 'second', 'third']],
  ];
  const withMine = records.concat(recordOf('now', note(1, 'mine')));
  for (const [what, stoppedRun, restored, offered] of cases) {
    const split = draftsAfterRestart(withMine, 'now', stoppedRun);
    assert.equal(split.restore, restored, what);
    assert.deepEqual(
      split.offer.drafts.map((record) => record.name),
      offered,
      what,
    );
  }
});

test('after a restart the page says it stopped, and what became of the unsaved work', () => {
  const cases = [
    [2, /^The page stopped unexpectedly and was restarted: your 2 unsaved documents are back/],
    [1, /: your unsaved document is back/],
    [0, /restarted\. It held no unsaved work/],
    [null, /could not be read back yet: it is offered below/],
  ];
  for (const [restored, words] of cases) assert.match(restartNoticeText(restored), words, String(restored));

  // The tabs without changes are named: only their files hold them.
  const open = ['a.csv', 'draft', 'b.txt', 'c', 'd', 'e', 'f', 'g'].map((name, i) => ({ tabId: i + 1, name }));
  const closed = tabsNotBroughtBack(open, [recordOf('run', note(2, 'draft'))]);
  assert.deepEqual(closed, ['a.csv', 'b.txt', 'c', 'd', 'e', 'f', 'g']);
  assert.match(
    restartNoticeText(1, closed),
    /is back, as they were a moment before\. “a\.csv”, “b\.txt”, “c”, “d”, “e” and 2 more had no changes and were closed: open them again from their files\.$/,
  );
  assert.match(
    restartNoticeText(0, ['a.csv']),
    /held no unsaved work\. “a\.csv” had no changes and was closed: open it again from its file\.$/,
  );
});

test('the offer names its documents, the first few of many', () => {
  const offerOf = (count) => ({
    drafts: Array.from({ length: count }, (_, i) => recordOf('a', note(i + 1, 'doc ' + (i + 1)))),
  });
  assert.deepEqual(plain(draftOfferText(offerOf(1))), {
    title: 'Restore 1 unsaved document',
    names: ['doc 1'],
    more: 0,
  });
  const many = plain(draftOfferText(offerOf(9)));
  assert.equal(many.title, 'Restore 9 unsaved documents');
  assert.deepEqual([many.names.length, many.more], [6, 3]);
});

test('a draft gives back its content only when its tab can show it', () => {
  const doc = recordOf('a', note(1, 'd', { type: 'doc' }));
  const sheet = recordOf('a', note(2, 's', { type: 'sheet' }));
  const cases = [
    [doc, { content: '<p>kept</p>' }, '<p>kept</p>'],
    [doc, { content: [['a grid under a document']] }, [['a grid under a document']]],
    [doc, { content: 42 }, null],
    [doc, null, null],
    [sheet, { content: [['a', 'b'], ['c']] }, [['a', 'b'], ['c']]],
    [sheet, { content: '<p>not a grid</p>' }, null],
    [sheet, { content: [['a'], 'row'] }, null],
  ];
  for (const [record, parts, expected] of cases) {
    assert.deepEqual(plain(restoredDraftContent(record, parts)), expected, JSON.stringify(parts));
  }
});

test('a document kept in parts comes back as its parts joined in the listed order', () => {
  const stored = [
    { part: 7, text: '<p>b</p>' },
    { part: 3, text: '<p>a</p>' },
    { part: 9, text: '<p>stale: no longer listed</p>' },
  ];
  const cases = [
    [{ key: 'k', parts: [3, 7] }, stored, { content: '<p>a</p><p>b</p>' }],
    [{ key: 'k', parts: [] }, [], { content: '' }],
    [{ key: 'k', parts: [3, 8] }, stored, null],
    [{ key: 'k', content: '<p>whole</p>' }, [], { key: 'k', content: '<p>whole</p>' }],
    [null, stored, null],
  ];
  for (const [contents, sourceParts, expected] of cases) {
    assert.deepEqual(plain(draftDocumentContent(contents, sourceParts)), expected, JSON.stringify(contents));
  }
});

test('a cell being typed into comes back in its grid, when it lies within reach of the grid', () => {
  const sheet = (editing) => ({ ...recordOf('a', note(2, 's', { type: 'sheet' })), editing });
  const cases = [
    // the cell being typed into, the grid's rows after, the text of cell [1][0] and [3][1]
    [{ row: 1, col: 0, text: 'typed' }, 2, 'typed', undefined],
    [{ row: 3, col: 1, text: 'past the end' }, 4, 'b', 'past the end'],
    [{ row: 1e9, col: 0, text: 'too far' }, 2, 'b', undefined],
    [{ row: 1, col: 0, text: 5 }, 2, 'b', undefined],
    [null, 2, 'b', undefined],
  ];
  for (const [editing, rows, first, second] of cases) {
    const grid = restoredDraftContent(sheet(editing), { content: [['a'], ['b']] });
    assert.deepEqual([grid.length, grid[1][0], grid[3]?.[1]], [rows, first, second], JSON.stringify(editing));
  }
});

test('a large grid comes back from its source bytes (or an earlier version’s text) with its changed rows', () => {
  const line = (r) => `${r},"quoted, ${r}",x\n`;
  let text = '';
  for (let r = 0; text.length < COMPACT_GRID_MIN_CHARS; r++) text += line(r);
  const source = delimitedTextToGrid(text, ',');
  const rows = source.length;
  const record = {
    ...recordOf('a', note(3, 'big.csv', { type: 'csv' })),
    kind: 'text-grid',
    delim: ',',
    length: rows + 2,
  };
  const edited = Array(20).fill('');
  edited[1] = 'changed';
  const changedRows = [
    { row: 5, cells: edited },
    { row: rows + 1, cells: ['added'] },
    { row: rows + 7, cells: ['past the end: left out'] },
  ];
  for (const stored of [{ bytes: compactGridStores.get(source).bytes }, { text }]) {
    const grid = restoredDraftContent(record, { ...stored, rows: changedRows });
    const label = Object.keys(stored)[0];
    assert.ok(compactGridStores.has(grid), `${label}: still a compact grid`);
    assert.equal(grid.length, rows + 2, label);
    assert.deepEqual(plain(gridRowAt(grid, 5)), edited, label);
    assert.deepEqual(plain(gridRowAt(grid, 6)), plain(gridRowAt(source, 6)), label);
    assert.deepEqual(plain(gridRowAt(grid, rows + 1)), ['added'], label);
  }

  assert.equal(restoredDraftContent(record, { text, rows: [{ row: 1, cells: 'x' }] }), null);
  assert.equal(restoredDraftContent(record, { rows: [] }), null, 'source text missing');
});
