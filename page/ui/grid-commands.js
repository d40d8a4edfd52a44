// What the grid's keys, mouse and menu do: edits as steps of the grid's history, the clipboard,
// rows and columns, sorting.

// Does a step's work through `make` (which gives the step, or null when nothing changed), records
// it and shows the result.

import { columnLabel, gridCellText, gridRowAt } from '../core/grid-model.js';
import { compactGridStores, gridShownRowAt, visitCompactColumn } from '../core/compact-grid.js';
import { usedCellCount } from '../core/delimited-writer.js';
import {
  deleteColumnsStep,
  deleteRowsStep,
  gridCellsIn,
  gridColumnCount,
  gridStepChange,
  insertColumnsStep,
  insertRowsStep,
  orderStep,
  recordGridStep,
  redoGridStep,
  undoGridStep,
  writeGridCells,
} from '../core/grid-edits.js';
import { clampGridSelection, gridSelection, gridSelectionAround, gridSelectionRange } from '../core/grid-cursor.js';
import { gridCellsToHtmlTable, gridCellsToTsv, tsvToGridCells } from '../core/grid-clipboard.js';
import { GRID_HEADER_SAMPLE_ROWS, gridFirstRowIsHeader, sortedGridRowSources } from '../core/grid-sort.js';
import { registerView } from './views.js';
import { pageElements } from './state.js';
import { getActiveTab, noteEdit, noteEditUnderWay, renderTabs } from './tabs.js';
import { pageDialog } from './dialog.js';
import {
  gridCellElement,
  moveGridColumnWidths,
  paintGridSelection,
  redrawGrid,
  scrollGridCursorIntoView,
  showCellText,
} from './grid-view.js';
import { shownGrid } from './grid-state.js';

// Told of each step done, undone or redone, once it is noted as an edit (the find bar's count
// follows the cells).
const gridStepListeners = [];

export function onGridStep(listener) {
  gridStepListeners.push(listener);
}

export function runGridStep(make) {
  if (!shownGrid || shownGrid.state.busy) return null;
  const { tab, state } = shownGrid;
  const step = make(tab.content);
  if (!step) return null;
  recordGridStep(state.history, step);
  afterGridStep(step, true);
  return step;
}

// `forward` says whether the step was done (or redone) rather than undone.
function afterGridStep(step, forward) {
  const { tab, state } = shownGrid;
  if (step.kind === 'insertColumns' || step.kind === 'deleteColumns')
    moveGridColumnWidths(state.widths, step, forward === (step.kind === 'insertColumns'));
  const wasModified = tab.modified;
  noteEdit(tab, gridStepChange(step));
  for (const listener of gridStepListeners) listener(step);
  const structural = step.kind !== 'cells' || step.rowsBefore !== step.rowsAfter;
  state.selection = clampGridSelection(state.selection, tab.content.length, gridColumnCount(tab.content));
  if (structural || step.before.length > 1 || step.before[0].length > 1) redrawGrid();
  else {
    for (let i = 0; i < step.after.length; i++) {
      for (let j = 0; j < step.after[i].length; j++) {
        const cell = gridCellElement(step.top + i, step.left + j);
        if (cell) showCellText(cell, gridCellText(gridRowAt(tab.content, step.top + i)[step.left + j]));
      }
    }
    paintGridSelection();
  }
  // The tab list shows only whether the tab is modified.
  if (!wasModified) renderTabs();
}

// The Edit menu acts on the grid on screen, but not while a dialog is up or a cell is being
// edited, when the engine's editing has the keys. A grid has its own history and selection.
function editMenuActsOnGrid() {
  const grid = shownGrid;
  return (
    !pageDialog && grid !== null && grid.container.isConnected && getActiveTab() === grid.tab && !grid.state.editing
  );
}

registerView('grid', {
  undo(redo) {
    if (!editMenuActsOnGrid()) return false;
    gridUndo(redo);
    return true;
  },
  selectAll() {
    if (!editMenuActsOnGrid()) return false;
    if (shownGrid.state.busy) return true;
    shownGrid.container.focus();
    selectWholeGrid();
    return true;
  },
});

export function gridUndo(redo = false) {
  if (!shownGrid || shownGrid.state.busy) return;
  commitGridEdit();
  const { tab, state } = shownGrid;
  const step = redo ? redoGridStep(state.history, tab.content) : undoGridStep(state.history, tab.content);
  if (!step) return;
  if (step.kind === 'cells') {
    const rows = redo ? step.after : step.before;
    state.selection = {
      row: step.top,
      col: step.left,
      anchorRow: Math.min(step.top + rows.length, tab.content.length) - 1,
      anchorCol: step.left + rows[0].length - 1,
    };
  }
  afterGridStep(step, redo);
  scrollGridCursorIntoView();
}

// Every cell, with the cursor where it was: what is typed next goes into the cursor's cell.
export function selectWholeGrid() {
  const { tab, state } = shownGrid;
  state.selection = gridSelectionAround(state.selection.row, state.selection.col, wholeGridRange(tab.content));
  paintGridSelection();
}

export function wholeGridRange(grid) {
  return { top: 0, left: 0, bottom: grid.length - 1, right: gridColumnCount(grid) - 1 };
}

// Clears every cell of the range.
export function clearGridRange() {
  const { selection } = shownGrid.state;
  const { top, left, bottom, right } = gridSelectionRange(selection);
  const block = Array.from({ length: bottom - top + 1 }, () => Array(right - left + 1).fill(''));
  runGridStep((grid) => writeGridCells(grid, top, left, block));
}

function gridRangeCells() {
  const { top, left, bottom, right } = gridSelectionRange(shownGrid.state.selection);
  return gridCellsIn(shownGrid.tab.content, top, left, bottom, right);
}

// Past this many cells a copy is tab-separated text only: the engine reworks the markup it is
// given for the clipboard, and a table of 100,000 cells held the page for seconds. Spreadsheets
// read the text; a table that large is not pasted into a document.
const GRID_HTML_COPY_MAX_CELLS = 20000;

// Copy and cut put the range on the clipboard as tab-separated text and as an HTML table.
export function copyGridRange(event, cut) {
  const cells = gridRangeCells();
  event.clipboardData.setData('text/plain', gridCellsToTsv(cells));
  if (cells.length * (cells[0]?.length ?? 0) <= GRID_HTML_COPY_MAX_CELLS)
    event.clipboardData.setData('text/html', gridCellsToHtmlTable(cells));
  event.preventDefault();
  if (cut) clearGridRange();
}

// Pasted tab-separated text, or an HTML table, fills a range from the cursor; the grid grows as
// needed. The pasted range is selected.
export function pasteIntoGrid(event) {
  event.preventDefault();
  const data = event.clipboardData;
  if (!data) return;
  // Tab-separated text is read as it is; a table is taken from the markup only when the text
  // has no columns (parsing a large table's markup costs far more).
  const text = data.getData('text/plain');
  let block = null;
  if (!text.includes('\t')) {
    const html = data.getData('text/html');
    if (html && /<table/i.test(html)) block = htmlTableCells(html);
  }
  if (!block) block = tsvToGridCells(text);
  if (block.length === 0) return;
  const { row, col } = shownGrid.state.selection;
  const step = runGridStep((grid) => writeGridCells(grid, row, col, block));
  if (!step) return;
  const state = shownGrid.state;
  state.selection = { row, col, anchorRow: row + block.length - 1, anchorCol: col + block[0].length - 1 };
  paintGridSelection();
}

// The cells of the first table of pasted markup as text (line breaks kept), or null. The markup
// is parsed into a document that is never shown, so nothing in it runs or loads.
function htmlTableCells(html) {
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  const table = parsed.querySelector('table');
  if (!table) return null;
  const rows = Array.from(table.rows, (tr) =>
    Array.from(tr.cells, (cell) => {
      for (const br of cell.querySelectorAll('br')) br.replaceWith('\n');
      return cell.textContent.replace(/\r\n?/g, '\n');
    }),
  );
  const width = rows.reduce((w, row) => Math.max(w, row.length), 0);
  if (width === 0) return null;
  return rows.map((row) => Array.from({ length: width }, (_, c) => (c < row.length ? row[c] : '')));
}

// Whether the range covers whole columns (every row), as a click on column labels selects.
function rangeIsColumns(range) {
  return range.top === 0 && range.bottom === shownGrid.tab.content.length - 1;
}

function rangeIsRows(range) {
  return range.left === 0 && range.right === gridColumnCount(shownGrid.tab.content) - 1;
}

// Inserts as many rows as the range has, above or below it (columns: left or right).
function insertGridRowsAt(below) {
  commitGridEdit();
  const range = gridSelectionRange(shownGrid.state.selection);
  const count = range.bottom - range.top + 1;
  const at = below ? range.bottom + 1 : range.top;
  if (runGridStep((grid) => insertRowsStep(grid, at, count))) selectGridRows(at, at + count - 1);
}

function deleteGridRowsOfRange() {
  commitGridEdit();
  const range = gridSelectionRange(shownGrid.state.selection);
  const grid = shownGrid.tab.content;
  const count = Math.min(range.bottom - range.top + 1, grid.length - 1);
  if (count <= 0) return;
  if (runGridStep((g) => deleteRowsStep(g, range.top, count))) {
    shownGrid.state.selection = clampGridSelection(
      gridSelection(range.top, shownGrid.state.selection.col),
      grid.length,
      gridColumnCount(grid),
    );
    paintGridSelection();
  }
}

function insertGridColumnsAt(right) {
  commitGridEdit();
  const range = gridSelectionRange(shownGrid.state.selection);
  const count = range.right - range.left + 1;
  const at = right ? range.right + 1 : range.left;
  if (runGridStep((grid) => insertColumnsStep(grid, at, count))) selectGridColumns(at, at + count - 1);
}

function deleteGridColumnsOfRange() {
  commitGridEdit();
  const range = gridSelectionRange(shownGrid.state.selection);
  const columns = gridColumnCount(shownGrid.tab.content);
  const count = Math.min(range.right - range.left + 1, columns - 1);
  if (count <= 0) return;
  runGridStep((grid) => deleteColumnsStep(grid, range.left, count));
}

function selectGridRows(from, to) {
  const { state, tab } = shownGrid;
  state.selection = { row: from, col: 0, anchorRow: to, anchorCol: gridColumnCount(tab.content) - 1 };
  paintGridSelection();
}

function selectGridColumns(from, to) {
  const { state, tab } = shownGrid;
  state.selection = { row: 0, col: from, anchorRow: tab.content.length - 1, anchorCol: to };
  paintGridSelection();
}

// Ctrl+Plus and Ctrl+Minus: columns when whole columns are selected, else rows.
export function insertGridLines() {
  if (rangeIsColumns(gridSelectionRange(shownGrid.state.selection))) insertGridColumnsAt(false);
  else insertGridRowsAt(false);
}

export function deleteGridLines() {
  const range = gridSelectionRange(shownGrid.state.selection);
  if (rangeIsColumns(range) && !rangeIsRows(range)) deleteGridColumnsOfRange();
  else deleteGridRowsOfRange();
}

// The rows a sort moves: all but the empty rows at the end (and the first row, kept as a header).
function sortedGridRowSpan(grid, keepHeader) {
  let end = grid.length;
  while (end > 0 && usedCellCount(gridRowAt(grid, end - 1)) === 0) end--;
  return { from: keepHeader ? 1 : 0, to: end };
}

// Whether a sort leaves the first row in place: as the user chose, else as the grid's first rows
// read (gridFirstRowIsHeader), asked again at each sort since the rows change meanwhile.
function sortKeepsHeader(view) {
  const { state, tab } = view;
  if (state.keepHeader !== null) return state.keepHeader;
  const grid = tab.content;
  const rows = [];
  for (let r = 0; r < grid.length && r <= GRID_HEADER_SAMPLE_ROWS; r++) rows.push(gridShownRowAt(grid, r).row);
  return gridFirstRowIsHeader(rows);
}

const GRID_PROGRESS_DELAY_MS = 500;
const GRID_PROGRESS_FRAME_MS = 200;

// Sorts the rows by the cursor's column, in steps; past half a second the view shows how far it
// is. The grid takes no edits meanwhile.
export async function sortGridRows(descending) {
  if (!shownGrid || shownGrid.state.busy) return;
  commitGridEdit();
  const view = shownGrid;
  const { tab, state } = view;
  const grid = tab.content;
  const column = state.selection.col;
  const keepHeader = sortKeepsHeader(view);
  const { from, to } = sortedGridRowSpan(grid, keepHeader);
  if (to - from < 2) return;
  state.busy = true;
  const started = performance.now();
  let lastFrame = started;
  const progress = document.createElement('div');
  progress.className = 'grid-progress';
  progress.setAttribute('role', 'status');
  const store = compactGridStores.get(grid);
  const cellAt = (i) => gridCellText(gridRowAt(grid, from + i)[column]);
  const visitCells = store && ((visit, pause) => visitCompactColumn(store, column, from, to, visit, pause));
  const compareText = new Intl.Collator(undefined, { numeric: false, sensitivity: 'variant' }).compare;
  let sources;
  try {
    sources = await sortedGridRowSources(to - from, cellAt, {
      descending,
      compareText,
      visitCells,
      // The page gets a frame at most every fifth of a second: each costs the sort a frame's time.
      pause: (fraction) => {
        const now = performance.now();
        if (now - started < GRID_PROGRESS_DELAY_MS || now - lastFrame < GRID_PROGRESS_FRAME_MS)
          return Promise.resolve();
        progress.textContent = 'Sorting… ' + Math.round(fraction * 100) + '%';
        if (!progress.isConnected) view.container.append(progress);
        return new Promise((resolve) =>
          requestAnimationFrame(() =>
            setTimeout(() => {
              lastFrame = performance.now();
              resolve();
            }, 0),
          ),
        );
      },
    });
  } finally {
    state.busy = false;
    progress.remove();
  }
  if (shownGrid !== view || tab.content !== grid) {
    // The tab was left meanwhile: the sort still applies to its grid.
    recordGridStep(state.history, orderStep(grid, from, sources));
    noteEdit(tab, null);
    return;
  }
  if (!runGridStep((g) => orderStep(g, from, sources))) return;
  // Whether the first row stayed is said each time: a header sorted into the rows, or a row of
  // data left on top, is not seen at once in a long grid.
  pageElements.statusNotice.textContent =
    'Sorted by column ' +
    columnLabel(column) +
    (descending ? ', descending' : ', ascending') +
    (keepHeader ? '; row 1 stayed on top as a header' : '; row 1 was sorted with the rest') +
    ' (right-click to change).';
}

// The menu of a right click: rows, columns, sorting, the header row.
export function openGridMenu(x, y) {
  closeGridMenu();
  const state = shownGrid.state;
  const menu = document.createElement('div');
  menu.className = 'grid-menu';
  menu.setAttribute('role', 'menu');
  const item = (label, run, checked) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.setAttribute('role', checked === undefined ? 'menuitem' : 'menuitemcheckbox');
    if (checked !== undefined) button.setAttribute('aria-checked', String(checked));
    button.textContent = (checked ? '✓ ' : '') + label;
    button.onclick = () => {
      closeGridMenu();
      shownGrid?.container.focus({ preventScroll: true });
      run();
    };
    menu.append(button);
  };
  item('Insert Row Above', () => insertGridRowsAt(false));
  item('Insert Row Below', () => insertGridRowsAt(true));
  item('Delete Row', () => deleteGridRowsOfRange());
  item('Insert Column Left', () => insertGridColumnsAt(false));
  item('Insert Column Right', () => insertGridColumnsAt(true));
  item('Delete Column', () => deleteGridColumnsOfRange());
  item('Sort Ascending', () => sortGridRows(false));
  item('Sort Descending', () => sortGridRows(true));
  const keepHeader = sortKeepsHeader(shownGrid);
  item('Sort Keeps First Row as Header', () => (state.keepHeader = !keepHeader), keepHeader);
  item('Freeze First Row', () => toggleFrozenGridRow(), state.frozen);
  item('Undo', () => gridUndo(false));
  item('Redo', () => gridUndo(true));
  document.body.append(menu);
  const box = menu.getBoundingClientRect();
  menu.style.left = Math.max(0, Math.min(x, window.innerWidth - box.width)) + 'px';
  menu.style.top = Math.max(0, Math.min(y, window.innerHeight - box.height)) + 'px';
  menu.addEventListener('keydown', (event) => {
    const buttons = Array.from(menu.querySelectorAll('button'));
    const at = buttons.indexOf(document.activeElement);
    if (event.key === 'Escape') {
      closeGridMenu();
      shownGrid?.container.focus({ preventScroll: true });
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      buttons[(at + (event.key === 'ArrowDown' ? 1 : buttons.length - 1)) % buttons.length].focus();
    } else return;
    event.preventDefault();
    event.stopPropagation();
  });
  menu.querySelector('button').focus();
}

function closeGridMenu() {
  for (const menu of document.querySelectorAll('.grid-menu')) menu.remove();
}

document.addEventListener('mousedown', (event) => {
  if (!(event.target instanceof Element) || !event.target.closest('.grid-menu')) closeGridMenu();
});

export function toggleFrozenGridRow() {
  const state = shownGrid.state;
  state.frozen = !state.frozen;
  shownGrid.container.classList.toggle('frozen', state.frozen);
  redrawGrid();
}

// Writes the edited text as one step (when it changed) and leaves editing; the focus goes back
// to the grid.
export function commitGridEdit() {
  if (shownGrid && shownGrid.state.editing) endGridEdit(true);
}

export function endGridEdit(keep) {
  const { state, container, tab } = shownGrid;
  const editing = state.editing;
  state.editing = null;
  const { cell, row, col, original } = editing;
  const text = editing.cell.isConnected ? cell.textContent : editing.text;
  cell.contentEditable = 'false';
  cell.removeAttribute('contenteditable');
  cell.classList.remove('editing');
  const hadFocus = cell.contains(document.activeElement) || document.activeElement === document.body;
  if (keep && text !== original) {
    runGridStep((grid) => writeGridCells(grid, row, col, [[text]]));
  } else if (editing.text !== original) {
    // A draft may hold what was typed: it goes too.
    noteEditUnderWay(tab, { row });
  }
  if (cell.isConnected && Number(cell.dataset.r) === row)
    showCellText(cell, gridCellText(gridRowAt(tab.content, row)[col]));
  if (hadFocus) container.focus({ preventScroll: true });
}
