// Edits of a grid as steps that can be undone and done again: cells written (typing, paste,
// clear, cut), rows and columns inserted or deleted, rows put in a new order (sort). Each works
// on a list of rows and on a grid kept as its file's text (compact-grid.js), where rows move
// through the store's row order and never decode the rows they pass.
//
// A step is data:
//   { kind: 'cells', top, left, before, after, rowsBefore, rowsAfter }  before/after: text[][]
//   { kind: 'insertRows' | 'deleteRows', at, count, removed }
//   { kind: 'insertColumns' | 'deleteColumns', at, count, removed }
//   { kind: 'order', from, sources }  row from+i shows what row from+sources[i] showed
//   { kind: 'cellList', rows, cols, before, after }  cells here and there (Replace All)

import { forEachGridRow, gridCellText, gridRowAt, setGridCell } from './grid-model.js';
import {
  compactGridStores,
  gridShownRowAt,
  insertCompactGridColumns,
  insertCompactGridRows,
  keptCompactGridRow,
  removeCompactGridColumns,
  removeCompactGridRows,
  reorderCompactGridRows,
  storedRecordOf,
} from './compact-grid.js';
import { usedCellCount } from './delimited-writer.js';

const GRID_HISTORY_STEPS = 100;

export function gridColumnCount(grid) {
  const store = compactGridStores.get(grid);
  if (store) return store.columns;
  let columns = 0;
  for (const row of grid) if (Array.isArray(row) && row.length > columns) columns = row.length;
  return columns;
}

// How far the cells that hold text reach, as { rows, columns } (at least one of each): where End
// and Ctrl+End go, past the rows and columns that only pad the sheet. Rows are looked at from the
// last one up, and only as far as the empty ones at the end go. A grid kept as its file's text
// takes the width of its widest record (a record's fields count as used, empty or not) and of the
// rows kept as lists, so that a key never decodes the file's million rows.
export function usedGridExtent(grid) {
  const store = compactGridStores.get(grid);
  let rows = 0;
  let columns = 0;
  if (!store) {
    forEachGridRow(grid, (row, r) => {
      const used = usedCellCount(row);
      if (used > 0) rows = r + 1;
      if (used > columns) columns = used;
    });
    return { rows: Math.max(1, rows), columns: Math.max(1, columns) };
  }
  for (let r = store.rows.length - 1; r >= 0 && rows === 0; r--) {
    // A row of no record, not kept as a list, is empty without being decoded; a long record is
    // read by the heads of its fields, as the view shows it.
    if ((store.kept.has(r) || storedRecordOf(store, r) >= 0) && usedCellCount(gridShownRowAt(grid, r).row) > 0)
      rows = r + 1;
  }
  const widest = widestStoredRecord(store);
  if (!store.fieldMap) columns = Math.min(widest, store.columns);
  else
    for (let c = 0; c < store.fieldMap.length; c++)
      if (store.fieldMap[c] >= 0 && store.fieldMap[c] < widest) columns = c + 1;
  for (const row of store.kept.values()) {
    if (columns >= store.columns) break;
    columns = Math.max(columns, usedCellCount(row));
  }
  return { rows: Math.max(1, rows), columns: Math.max(1, columns) };
}

// The most fields a record of the file has, found once: the file's bytes never change.
function widestStoredRecord(store) {
  if (store.widest === undefined) {
    let widest = 0;
    for (let r = 0; r < store.records; r++) if (store.fieldCounts[r] > widest) widest = store.fieldCounts[r];
    store.widest = widest;
  }
  return store.widest;
}

function emptyGridRow(columns) {
  return Array(columns).fill('');
}

// Text of the cells in rows top..bottom, columns left..right, as lists of strings.
export function gridCellsIn(grid, top, left, bottom, right) {
  const cells = [];
  for (let r = top; r <= bottom; r++) {
    const row = gridRowAt(grid, r);
    const line = [];
    for (let c = left; c <= right; c++) line.push(Array.isArray(row) ? gridCellText(row[c]) : '');
    cells.push(line);
  }
  return cells;
}

// Writes a block of text from (top, left), growing the grid by rows and columns where it runs past
// them. Gives the step that undoes and redoes it, or null when nothing would change.
export function writeGridCells(grid, top, left, block) {
  const before = [];
  let changes = 0;
  const rowsBefore = grid.length;
  const width = block.reduce((w, line) => Math.max(w, line.length), 0);
  if (width === 0) return null;
  const columns = gridColumnCount(grid);
  const grown = left + width > columns ? growGridColumns(grid, left + width) : null;
  const rowAt = keptGridRowReader(grid);
  let length = rowsBefore;
  for (let i = 0; i < block.length; i++) {
    const r = top + i;
    if (r >= length) {
      grid[r] = emptyGridRow(Math.max(columns, left + width));
      length = grid.length;
    }
    const row = rowAt(r);
    const line = [];
    for (let j = 0; j < block[i].length; j++) {
      const old = gridCellText(row[left + j]);
      line.push(old);
      if (old !== block[i][j]) changes++;
    }
    before.push(line);
  }
  if (changes === 0 && grid.length === rowsBefore && !grown) return null;
  const step = { kind: 'cells', top, left, before, after: block, rowsBefore, rowsAfter: grid.length, grown };
  putGridCells(grid, top, left, block);
  return step;
}

// Writes after[i] into the cell at rows[i], cols[i]: only the rows written change.
export function writeGridCellList(grid, rows, cols, after) {
  if (rows.length === 0) return null;
  const before = rows.map((r, i) => gridCellText(gridRowAt(grid, r)[cols[i]]));
  rows.forEach((r, i) => setGridCell(grid, r, cols[i], after[i]));
  return { kind: 'cellList', rows, cols, before, after };
}

// Reads rows as lists that writes go into. A large grid's rows are read from its store rather
// than through the grid: a read through the grid costs microseconds, and a paste reads
// thousands.
function keptGridRowReader(grid) {
  const store = compactGridStores.get(grid);
  return store ? (r) => keptCompactGridRow(store, r) : (r) => grid[r];
}

function putGridCells(grid, top, left, block) {
  const rowAt = keptGridRowReader(grid);
  for (let i = 0; i < block.length; i++) {
    const row = rowAt(top + i);
    for (let j = 0; j < block[i].length; j++) {
      for (let c = row.length; c < left + j; c++) row[c] = '';
      row[left + j] = block[i][j];
    }
  }
}

// Every row gets at least `columns` cells. Gives what shrinks the grid back (shrinkGridColumns):
// the width before, and the length of each row that grew.
function growGridColumns(grid, columns) {
  const store = compactGridStores.get(grid);
  const lengths = new Map();
  const grow = (row, r) => {
    if (!Array.isArray(row) || row.length >= columns) return;
    lengths.set(r, row.length);
    while (row.length < columns) row.push('');
  };
  const before = gridColumnCount(grid);
  if (store) {
    store.columns = Math.max(store.columns, columns);
    for (const [r, row] of store.kept) grow(row, r);
  } else grid.forEach(grow);
  return { columns: before, lengths };
}

function shrinkGridColumns(grid, grown) {
  const store = compactGridStores.get(grid);
  if (store) {
    store.columns = grown.columns;
    if (store.fieldMap && store.fieldMap.length > grown.columns)
      store.fieldMap = store.fieldMap.slice(0, grown.columns);
  }
  for (const [r, length] of grown.lengths) {
    const row = r < grid.length ? grid[r] : null;
    if (Array.isArray(row)) row.length = length;
  }
}

export function insertGridRows(grid, at, count, removed = null) {
  const store = compactGridStores.get(grid);
  if (store) {
    insertCompactGridRows(store, at, count, removed);
    return;
  }
  const columns = gridColumnCount(grid);
  const rows = removed || Array.from({ length: count }, () => emptyGridRow(columns));
  grid.splice(at, 0, ...rows);
}

export function removeGridRows(grid, at, count) {
  const store = compactGridStores.get(grid);
  return store ? removeCompactGridRows(store, at, count) : grid.splice(at, count);
}

export function insertGridColumns(grid, at, count, removed = null) {
  const store = compactGridStores.get(grid);
  const putBack = (row, cells) => {
    while (row.length < at) row.push('');
    row.splice(at, 0, ...(cells || Array(count).fill('')));
  };
  if (store) {
    insertCompactGridColumns(store, at, count, removed ? removed.fields : null);
    for (const [r, row] of store.kept) if (Array.isArray(row)) putBack(row, removed?.cells.get(r));
    return;
  }
  grid.forEach((row, r) => {
    if (Array.isArray(row)) putBack(row, removed?.cells.get(r));
  });
}

export function removeGridColumns(grid, at, count) {
  const store = compactGridStores.get(grid);
  const cells = new Map();
  const take = (row, r) => {
    if (Array.isArray(row)) cells.set(r, row.splice(at, count));
  };
  if (store) {
    const fields = removeCompactGridColumns(store, at, count);
    for (const [r, row] of store.kept) take(row, r);
    return { fields, cells };
  }
  grid.forEach(take);
  return { cells };
}

// Row from+i shows what row from+sources[i] showed; `backward` takes that back.
export function reorderGridRows(grid, from, sources, backward = false) {
  const store = compactGridStores.get(grid);
  if (store) {
    reorderCompactGridRows(store, from, sources, backward);
    return;
  }
  const before = grid.slice(from, from + sources.length);
  if (backward) for (let i = 0; i < sources.length; i++) grid[from + sources[i]] = before[i];
  else for (let i = 0; i < sources.length; i++) grid[from + i] = before[sources[i]];
}

// Steps that insert or delete; `removed` is filled as the step is done.
export function insertRowsStep(grid, at, count) {
  insertGridRows(grid, at, count);
  return { kind: 'insertRows', at, count, removed: null };
}

export function deleteRowsStep(grid, at, count) {
  return { kind: 'deleteRows', at, count, removed: removeGridRows(grid, at, count) };
}

export function insertColumnsStep(grid, at, count) {
  insertGridColumns(grid, at, count);
  return { kind: 'insertColumns', at, count, removed: null };
}

export function deleteColumnsStep(grid, at, count) {
  return { kind: 'deleteColumns', at, count, removed: removeGridColumns(grid, at, count) };
}

export function orderStep(grid, from, sources) {
  reorderGridRows(grid, from, sources);
  return { kind: 'order', from, sources };
}

// Does a step again (forward) or undoes it.
function applyGridStep(grid, step, forward) {
  switch (step.kind) {
    case 'cells':
      if (forward) {
        if (step.grown) growGridColumns(grid, step.left + step.after.reduce((w, line) => Math.max(w, line.length), 0));
        if (step.rowsAfter > grid.length) grid.length = step.rowsAfter;
        for (let r = step.rowsBefore; r < step.rowsAfter; r++) grid[r] = emptyGridRow(gridColumnCount(grid));
        putGridCells(grid, step.top, step.left, step.after);
      } else {
        putGridCells(grid, step.top, step.left, step.before);
        grid.length = step.rowsBefore;
        if (step.grown) shrinkGridColumns(grid, step.grown);
      }
      return;
    case 'insertRows':
    case 'deleteRows':
      if (forward === (step.kind === 'insertRows')) insertGridRows(grid, step.at, step.count, step.removed);
      else step.removed = removeGridRows(grid, step.at, step.count);
      return;
    case 'insertColumns':
    case 'deleteColumns':
      if (forward === (step.kind === 'insertColumns')) insertGridColumns(grid, step.at, step.count, step.removed);
      else step.removed = removeGridColumns(grid, step.at, step.count);
      return;
    case 'cellList': {
      const texts = forward ? step.after : step.before;
      step.rows.forEach((r, i) => setGridCell(grid, r, step.cols[i], texts[i]));
      return;
    }
    case 'order':
      reorderGridRows(grid, step.from, step.sources, !forward);
      return;
    default:
      throw new Error('Unknown grid step: ' + step.kind);
  }
}

// Which rows a step touched, for drafts: { row } for a step within one row, else null.
export function gridStepChange(step) {
  return step.kind === 'cells' && step.before.length === 1 && step.rowsBefore === step.rowsAfter
    ? { row: step.top }
    : null;
}

export function createGridHistory() {
  return { done: [], undone: [] };
}

export function recordGridStep(history, step) {
  if (!step) return;
  history.done.push(step);
  if (history.done.length > GRID_HISTORY_STEPS) history.done.shift();
  history.undone.length = 0;
}

// Undoes the last step (or does again the last undone, with redo); gives it, or null.
export function undoGridStep(history, grid) {
  const step = history.done.pop();
  if (!step) return null;
  applyGridStep(grid, step, false);
  history.undone.push(step);
  return step;
}

export function redoGridStep(history, grid) {
  const step = history.undone.pop();
  if (!step) return null;
  applyGridStep(grid, step, true);
  history.done.push(step);
  return step;
}
