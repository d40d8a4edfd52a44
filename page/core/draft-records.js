// Drafts of unsaved documents, as kept in the page's IndexedDB so that a crash or a killed
// process loses nothing: the records, what makes a stored one usable, when pending drafts are
// due, what start-up offers to restore, and the content a draft gives back. The storage itself
// is screen code (ui/drafts.js).
//
// A draft is one record per modified tab, keyed "<run>/<tab id>" (a run is one load of the
// page), holding what a restore and a faithful save need, and its content beside it:
//   drafts   { key, run, runStarted, tabId, name, type, file?, edits, order, active, time,
//            kind, ... }
//            kind 'content': the tab's content is in `contents` under the same key;
//            kind 'text-grid' (with delim and length): a grid read from a file, kept as the
//            file's bytes (see compact-grid.js); those are in `sources` (written once per
//            tab, in parts) and each row changed since in `rows`.
//   contents { key, content }; for a large document kept in parts { key, parts }, the ids of
//            its parts in order; for a text grid whose rows moved { key, layout } (see
//            compactGridLayout)
//   sources  { key, part, bytes }   keyed [key, part]: for a text grid, its UTF-8 bytes are the
//            parts' in the order of their numbers, from the record's `sourceBase` on (drafts of
//            earlier versions have no base, their parts start at 0, and may have `text` in
//            place of `bytes`); { key, part, text } for a document, a part's markup under its id
//   rows     { key, row, cells }    keyed [key, row]; cells: the row's list, or null if removed

// A grid's source is written anew in parts numbered from a fresh base (a multiple of this), in
// transactions of their own, while its record still names the parts of the last whole copy.

import { applyCompactGridLayout } from './compact-grid.js';
import { delimitedBytesToGrid, delimitedTextToGrid } from './delimited-reader.js';
import { gridColumnCount, writeGridCells } from './grid-edits.js';

export const DRAFT_SOURCE_SPAN = 2 ** 32;

// Pending drafts are written once changes pause this long, and never later than this long
// after the first change still pending.
export const DRAFT_PAUSE_MS = 1000;
const DRAFT_MAX_WAIT_MS = 1500;
// The restore offer names this many documents, then says how many more there are.
const DRAFT_OFFER_NAMES_SHOWN = 6;
const DRAFT_KINDS = new Set(['content', 'text-grid']);
const GRID_TYPES = new Set(['sheet', 'csv']);

export function draftDueTime(firstChange, lastChange) {
  return Math.min(lastChange + DRAFT_PAUSE_MS, firstChange + DRAFT_MAX_WAIT_MS);
}

export function draftKey(run, tabId) {
  return run + '/' + tabId;
}

// The run a stored key belongs to: a draft's key, or a row's [key, row].
export function draftKeyRun(key) {
  const text = Array.isArray(key) ? key[0] : key;
  if (typeof text !== 'string') return null;
  const slash = text.lastIndexOf('/');
  return slash > 0 ? text.slice(0, slash) : null;
}

// The record of a tab's draft. `grid` is the store of a grid kept as its text ({ delim }),
// else absent; `editing` the cell being typed into ({ row, col, text }), whose text the grid
// does not hold until the user ends the edit; `sourceBase` the number of the first part of the
// grid's source in storage.
// The tab's file description is kept as it is, for saving back to that file.
export function draftRecord(run, tab, { order, active, time, grid, editing, sourceBase }) {
  const record = {
    key: draftKey(run.id, tab.id),
    run: run.id,
    runStarted: run.started,
    tabId: tab.id,
    name: tab.name,
    type: tab.type,
    edits: tab.edits,
    order,
    active,
    time,
    kind: grid ? 'text-grid' : 'content',
  };
  if (tab.file !== undefined && tab.file !== null) record.file = tab.file;
  if (editing) record.editing = { row: editing.row, col: editing.col, text: editing.text };
  if (grid) {
    record.delim = grid.delim;
    record.length = tab.content.length;
    record.sourceBase = sourceBase;
  }
  return record;
}

const isCount = (value) => Number.isSafeInteger(value) && value >= 0;

// Whether a stored draft record can be offered and restored. Storage may hold anything: records
// of another version of the page, or records written by hand.
export function isDraftRecord(value) {
  if (value === null || typeof value !== 'object') return false;
  const { key, run, tabId, name, type, order, time, kind } = value;
  if (typeof run !== 'string' || key !== draftKey(run, tabId) || !isCount(tabId)) return false;
  if (typeof name !== 'string' || typeof type !== 'string' || !DRAFT_KINDS.has(kind)) return false;
  if (!Number.isFinite(order) || !Number.isFinite(time) || !Number.isFinite(value.runStarted)) return false;
  if (value.file !== undefined && (value.file === null || typeof value.file !== 'object')) return false;
  if (kind === 'text-grid') {
    const { delim, sourceBase } = value;
    if (sourceBase !== undefined && !(isCount(sourceBase) && sourceBase % DRAFT_SOURCE_SPAN === 0)) return false;
    return (delim === ',' || delim === '\t') && isCount(value.length) && GRID_TYPES.has(type);
  }
  return true;
}

// The stored contents of a 'content' draft as { content }: the record itself, or for a document
// kept in parts their texts joined in the record's order. Null when a part is missing.
export function draftDocumentContent(contents, sourceParts) {
  if (!contents || !Array.isArray(contents.parts)) return contents;
  const texts = new Map((sourceParts || []).map((entry) => [entry.part, entry.text]));
  const pieces = [];
  for (const id of contents.parts) {
    const text = texts.get(id);
    if (typeof text !== 'string') return null;
    pieces.push(text);
  }
  return { content: pieces.join('') };
}

const isGrid = (content) => Array.isArray(content) && content.every(Array.isArray);

// Whether a stored value is bytes, as a grid's source parts are (from any realm).
export const isByteArray = (value) => Object.prototype.toString.call(value) === '[object Uint8Array]';

// The content a draft gives back, from its stored parts ({ content } for kind 'content';
// { bytes, rows: [{ row, cells }] } for a text grid, or { text, rows }), or null when the parts do
// not make one that its tab can show. A text grid is read from its bytes again and its changed
// rows put back.
export function restoredDraftContent(record, parts) {
  const content = restoredDraftGrid(record, parts);
  const { editing } = record;
  if (content !== null && GRID_TYPES.has(record.type) && isDraftedEdit(editing, content)) {
    writeGridCells(content, editing.row, editing.col, [[editing.text]]);
  }
  return content;
}

// A cell being typed into lies in the grid or in the empty rows and columns shown past its end;
// a record from elsewhere may name any cell, and the grid would grow to reach it.
const DRAFT_EDIT_REACH = 1000;

function isDraftedEdit(editing, grid) {
  if (!editing || typeof editing !== 'object' || typeof editing.text !== 'string') return false;
  const { row, col } = editing;
  return (
    isCount(row) &&
    isCount(col) &&
    row < grid.length + DRAFT_EDIT_REACH &&
    col < gridColumnCount(grid) + DRAFT_EDIT_REACH
  );
}

function restoredDraftGrid(record, parts) {
  if (!parts) return null;
  if (record.kind === 'content') {
    const { content } = parts;
    if (GRID_TYPES.has(record.type)) return isGrid(content) ? content : null;
    return typeof content === 'string' || Array.isArray(content) || (content !== null && typeof content === 'object')
      ? content
      : null;
  }
  const source = isByteArray(parts.bytes) ? parts.bytes : typeof parts.text === 'string' ? parts.text : null;
  if (source === null || !Array.isArray(parts.rows)) return null;
  const changed = parts.rows.filter((entry) => entry && isCount(entry.row) && entry.row < record.length);
  if (!changed.every((entry) => entry.cells === null || Array.isArray(entry.cells))) return null;
  const grid =
    typeof source === 'string' ? delimitedTextToGrid(source, record.delim) : delimitedBytesToGrid(source, record.delim);
  // Rows inserted, deleted or sorted, or columns changed, since the text was read.
  if (parts.layout !== undefined && !applyCompactGridLayout(grid, parts.layout)) return null;
  if (grid.length > record.length) grid.length = record.length;
  for (const { row, cells } of changed) {
    if (cells === null) delete grid[row];
    else grid[row] = cells;
  }
  if (grid.length < record.length) grid.length = record.length;
  return grid;
}

// The drafts start-up offers: the usable ones of every other run, in the order restoring opens
// them (older runs first, then each run's tab order). `active` is the index of the one to show:
// the active tab of the latest run if it has a draft, else that run's last.
export function draftsToOffer(records, currentRun) {
  const drafts = records
    .filter((record) => isDraftRecord(record) && record.run !== currentRun)
    .sort((a, b) => a.runStarted - b.runStarted || (a.run < b.run ? -1 : a.run > b.run ? 1 : a.order - b.order));
  if (drafts.length === 0) return null;
  const latestRun = drafts[drafts.length - 1].run;
  let active = drafts.findIndex((record) => record.run === latestRun && record.active === true);
  if (active < 0) active = drafts.length - 1;
  const time = Math.max(...drafts.map((record) => record.time));
  return { drafts, active, time };
}

// After the page was restarted because it stopped unexpectedly: the drafts of the run that
// stopped, to bring back at once ({ drafts, active, time } as draftsToOffer gives, or null), and
// those of earlier runs, still offered as they were.
export function draftsAfterRestart(records, currentRun, stoppedRun) {
  const ofStopped = (record) => typeof stoppedRun === 'string' && record?.run === stoppedRun;
  return {
    restore: draftsToOffer(records.filter(ofStopped), currentRun),
    offer: draftsToOffer(
      records.filter((record) => !ofStopped(record)),
      currentRun,
    ),
  };
}

// What the page says once it was restarted: `restored` documents were brought back, or null
// when their drafts could not be read (they are offered on the start screen instead); `closed`
// names the tabs without changes that were open, which only their files hold (the page reads a
// file only as the user chooses it).
export function restartNoticeText(restored, closed = []) {
  const stopped = 'The page stopped unexpectedly and was restarted';
  let text;
  if (restored === null) text = stopped + '. Your unsaved work could not be read back yet: it is offered below.';
  else if (restored === 0) text = stopped + '. It held no unsaved work.';
  else {
    const documents = restored === 1 ? 'your unsaved document is' : 'your ' + restored + ' unsaved documents are';
    text = stopped + ': ' + documents + ' back, as they were a moment before.';
  }
  if (closed.length === 0) return text;
  const names = closed.slice(0, RESTART_CLOSED_NAMES_SHOWN).map((name) => '“' + name + '”');
  const more = closed.length - names.length;
  const list = names.join(', ') + (more > 0 ? ' and ' + more + ' more' : '');
  const one = closed.length === 1;
  return (
    text +
    ' ' +
    list +
    (one ? ' had no changes and was closed: open it' : ' had no changes and were closed: open them') +
    ' again from ' +
    (one ? 'its file.' : 'their files.')
  );
}

// The tabs without changes a restart names, at most.
const RESTART_CLOSED_NAMES_SHOWN = 5;

// The names of the tabs a stopped run had open ([{ tabId, name }] in their order) that no draft
// of `restored` (records) brings back.
export function tabsNotBroughtBack(openTabs, restored) {
  const back = new Set(restored.map((record) => record.tabId));
  return openTabs.filter((tab) => !back.has(tab.tabId)).map((tab) => tab.name);
}

// The words of the offer: its title, the names it shows, and how many it does not.
export function draftOfferText(offer) {
  const count = offer.drafts.length;
  const names = offer.drafts.slice(0, DRAFT_OFFER_NAMES_SHOWN).map((record) => record.name);
  return {
    title: 'Restore ' + count + ' unsaved document' + (count === 1 ? '' : 's'),
    names,
    more: count - names.length,
  };
}
