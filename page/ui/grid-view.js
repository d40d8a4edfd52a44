// The spreadsheet view: a table with column labels and row numbers, one Tab stop (the grid),
// a cell cursor and a selected range drawn by classes, and cells edited one at a time in place.
// Keys and the mouse are in grid-keys.js, the commands in grid-commands.js; large grids draw a
// window of rows (grid-window.js). Those above this file hear of what it draws through
// onGridShown and onGridRowsDrawn.

import { GRID_CELL_SHOWN_CHARS, shownCellText } from '../core/size-limits.js';
import { columnLabel, createDefaultGrid, gridCellText, isEmptyGridContent } from '../core/grid-model.js';
import { compactGridStores, gridShownRowAt } from '../core/compact-grid.js';
import { gridColumnCount } from '../core/grid-edits.js';
import { gridSelectionRange } from '../core/grid-cursor.js';
import { registerView } from './views.js';
import {
  WINDOWED_GRID_MIN_ROWS,
  gridWindow,
  refreshGridWindow,
  scrollGridWindowToRow,
  startGridWindow,
} from './grid-window.js';
import { gridStateOf, setShownGrid, shownGrid } from './grid-state.js';

// Told of each grid as it is shown, before its rows are windowed (the keys listen to it), and of
// rows drawn after the first frame (the find bar marks its matches on them).
const gridShownListeners = [];
const gridRowsDrawnListeners = [];

export function onGridShown(listener) {
  gridShownListeners.push(listener);
}

export function onGridRowsDrawn(listener) {
  gridRowsDrawnListeners.push(listener);
}

registerView('grid', {
  show(area, tab) {
    renderSpreadsheet(area, tab);
    // As a document's editor does, the grid takes the keys: typing goes into its cursor's cell.
    shownGrid.container.focus({ preventScroll: true });
  },
  isShown: () => Boolean(shownGrid && shownGrid.container.isConnected),
  focus() {
    if (!shownGrid?.container.isConnected) return false;
    shownGrid.container.focus({ preventScroll: true });
    return true;
  },
});

function renderSpreadsheet(area, tab) {
  area.replaceChildren();
  setShownGrid(null);
  const container = document.createElement('div');
  container.className = 'spreadsheet';
  if (isEmptyGridContent(tab.content)) tab.content = createDefaultGrid();
  const grid = tab.content;
  // A large grid holds rows of strings by construction: checking would decode every row.
  if (!Array.isArray(grid) || (!compactGridStores.has(grid) && !grid.every(Array.isArray))) {
    throw new Error('This content is not a grid of rows and cannot be shown as a spreadsheet');
  }
  const state = gridStateOf(tab);
  state.editing = null;

  const table = document.createElement('table');
  table.setAttribute('role', 'grid');
  const head = document.createElement('thead');
  const headerRow = document.createElement('tr');
  const body = document.createElement('tbody');
  table.append(head, body);
  head.append(headerRow);
  container.tabIndex = 0;
  container.setAttribute('role', 'application');
  container.setAttribute('aria-label', 'Spreadsheet ' + tab.name);
  container.append(table);
  area.append(container);

  const windowed = grid.length >= WINDOWED_GRID_MIN_ROWS;
  // partial: only the rows of the first frame are drawn (see drawRestOfGridLater).
  setShownGrid({ tab, state, container, table, headerRow, body, windowed, partial: false });
  buildGridHeader(shownGrid);
  const firstRows = windowed ? 0 : Math.min(grid.length, firstFrameGridRows());
  for (let r = 0; r < firstRows; r++) body.append(buildGridRow(tab, r));
  for (const listener of gridShownListeners) listener(shownGrid);
  if (windowed) startGridWindow(container, headerRow, body, tab, fillGridRow);
  else if (firstRows < grid.length) drawRestOfGridLater(shownGrid);
  paintGridSelection();
}

// A grid too small to be windowed still has a sheet of at least 50 rows, about twice what a
// window shows. Its first frame draws only the rows the window can show: the whole sheet held
// the frame that showed a file 65 to 100 ms. Every column is drawn at once: columns added later
// had the engine lay the whole table out again, which cost the next frame as much. The window's
// height bounds the rows in view without a layout of the page; no row is lower than the style
// sheet's least height.
const GRID_LEAST_ROW_HEIGHT = 28;

function firstFrameGridRows() {
  return Math.ceil(window.innerHeight / GRID_LEAST_ROW_HEIGHT) + 1;
}

// The rest of a partly drawn grid comes once its first frame is painted, or after
// GRID_REST_WAIT_MS when no frame comes (a window that is not drawn draws none); anything that
// needs a row of the rest draws it at once (finishGridDrawing).
const GRID_REST_WAIT_MS = 100;

function drawRestOfGridLater(view) {
  view.partial = true;
  let timer = 0;
  const draw = () => {
    clearTimeout(timer);
    // After the frame's painting, not within the frame.
    setTimeout(() => {
      if (shownGrid === view) finishGridDrawing();
    }, 0);
  };
  timer = setTimeout(draw, GRID_REST_WAIT_MS);
  requestAnimationFrame(draw);
}

// Rows change only through redrawGrid, which draws them all: the rows still missing are the
// grid's rows past the drawn ones.
export function finishGridDrawing() {
  if (!shownGrid || !shownGrid.partial) return;
  const { tab, body } = shownGrid;
  shownGrid.partial = false;
  const rest = document.createDocumentFragment();
  for (let r = body.rows.length; r < tab.content.length; r++) rest.append(buildGridRow(tab, r));
  body.append(rest);
  for (const listener of gridRowsDrawnListeners) listener();
}

// The label row: a corner, then A, B, … with an edge to drag for each column's width.
function buildGridHeader(view) {
  const { tab, state, headerRow, table } = view;
  const columns = gridColumnCount(tab.content);
  const corner = document.createElement('th');
  corner.className = 'row-header corner';
  corner.innerHTML = '<span class="visually-hidden">Row</span>';
  const cells = [corner];
  for (let c = 0; c < columns; c++) {
    const label = document.createElement('th');
    label.textContent = columnLabel(c);
    label.dataset.col = String(c);
    label.setAttribute('role', 'columnheader');
    // The edge between two labels is grabbed on either side of the line: the label on the right
    // is drawn over the one on the left, so each label holds a part of its left neighbour's edge.
    const edge = document.createElement('span');
    edge.className = 'column-edge';
    edge.dataset.edge = String(c);
    label.append(edge);
    if (c > 0) {
      const leading = document.createElement('span');
      leading.className = 'column-edge leading';
      leading.dataset.edge = String(c - 1);
      label.append(leading);
    }
    const width = state.widths.get(c);
    if (width) setColumnWidth(label, width);
    cells.push(label);
  }
  headerRow.replaceChildren(...cells);
  table.setAttribute('aria-rowcount', String(tab.content.length + 1));
  table.setAttribute('aria-colcount', String(columns + 1));
  view.container.classList.toggle('frozen', state.frozen);
}

function setColumnWidth(element, width) {
  const text = width ? width + 'px' : '';
  if (element.style.maxWidth === text) return;
  element.style.width = text;
  element.style.minWidth = text;
  element.style.maxWidth = text;
}

// A width set by hand holds for the label and every drawn cell of the column: the table would
// otherwise keep the column as wide as its longest text in view.
export function setGridColumnWidth(col, width) {
  if (!shownGrid) return;
  const label = shownGrid.headerRow.cells[col + 1];
  if (!label) return;
  shownGrid.state.widths.set(col, width);
  setColumnWidth(label, width);
  for (const cell of shownGrid.body.querySelectorAll('td[data-c="' + col + '"]')) setColumnWidth(cell, width);
}

// Widths set by hand belong to their columns: columns put in or taken out at `at` move the
// widths of the columns after them. The widths of columns taken out are kept with the step, so
// undoing it brings them back.
const removedColumnWidths = new WeakMap();

export function moveGridColumnWidths(widths, step, inserting) {
  if (widths.size === 0 && !removedColumnWidths.has(step)) return;
  const { at, count } = step;
  const moved = new Map();
  if (!inserting) removedColumnWidths.set(step, new Map());
  for (const [col, width] of widths) {
    if (col < at) moved.set(col, width);
    else if (inserting) moved.set(col + count, width);
    else if (col >= at + count) moved.set(col - count, width);
    else removedColumnWidths.get(step).set(col, width);
  }
  if (inserting) for (const [col, width] of removedColumnWidths.get(step) ?? []) moved.set(col, width);
  widths.clear();
  for (const [col, width] of moved) widths.set(col, width);
}

function buildGridRow(tab, r) {
  const tr = document.createElement('tr');
  fillGridRow(tr, tab, r);
  return tr;
}

// Makes `tr` show grid row r, reusing its cells. Short rows are drawn to the grid's width.
function fillGridRow(tr, tab, r) {
  const { row, lengths } = gridShownRowAt(tab.content, r);
  const columns = shownGrid && shownGrid.tab === tab ? shownGrid.headerRow.cells.length - 1 : row.length;
  if (!tr.firstChild) {
    const rowHeader = document.createElement('td');
    rowHeader.className = 'row-header';
    rowHeader.setAttribute('role', 'rowheader');
    tr.append(rowHeader);
    tr.setAttribute('role', 'row');
  }
  const rowText = String(r);
  setShownText(tr.firstChild, String(r + 1));
  tr.firstChild.setAttribute('data-row', rowText);
  tr.setAttribute('aria-rowindex', String(r + 2));
  setGridClass(tr, 'first-row', r === 0);
  while (tr.cells.length > columns + 1) tr.lastChild.remove();
  const widths = shownGrid && shownGrid.tab === tab && shownGrid.state.widths.size > 0 ? shownGrid.state.widths : null;
  for (let c = 0; c < columns; c++) {
    let cell = tr.cells[c + 1];
    if (!cell) {
      cell = document.createElement('td');
      cell.setAttribute('role', 'gridcell');
      cell.dataset.c = String(c);
      tr.append(cell);
    }
    cell.setAttribute('data-r', rowText);
    if (widths) setColumnWidth(cell, widths.get(c));
    const text = c < row.length ? gridCellText(row[c]) : '';
    showCellText(cell, text, lengths && c < lengths.length ? lengths[c] : text.length);
  }
  paintGridRow(tr, r);
}

// Spaces are part of a cell's text and show as they are. A cell with a line break shows it as a
// space instead: rows keep one height, which the windowed view of large grids relies on.
// `length`: see shownCellText.
export function showCellText(cell, text, length = text.length) {
  setShownText(cell, shownCellText(text, length));
  setGridClass(cell, 'cut', length > GRID_CELL_SHOWN_CHARS);
  setGridClass(cell, 'multiline', text.includes('\n'));
}

// A class set or taken away only when it changes: setting one writes the element's class
// attribute even when it already holds it, for every cell and label at every cursor move.
function setGridClass(element, name, on) {
  if (element.classList.contains(name) !== on) element.classList.toggle(name, on);
}

// A drawn cell's text changes in its one text node, which the engine lays out again as it
// stands: a new node for each cell of a page of rows cost the frame its making and its layout
// from nothing. A cell left with other nodes by an edit gets one text node again.
function setShownText(cell, shown) {
  const node = cell.firstChild;
  if (node && node === cell.lastChild && node.nodeType === Node.TEXT_NODE) {
    if (node.data !== shown) node.data = shown;
  } else cell.textContent = shown;
}

// The cursor, the range and the headers of the cursor's row and column, on the drawn rows.
export function paintGridSelection() {
  if (!shownGrid) return;
  const { state, headerRow, body } = shownGrid;
  const range = gridSelectionRange(state.selection);
  for (let c = 1; c < headerRow.cells.length; c++) {
    const label = headerRow.cells[c];
    setGridClass(label, 'current', c - 1 === state.selection.col);
    setGridClass(label, 'in-range', c - 1 >= range.left && c - 1 <= range.right);
  }
  for (const tr of body.rows) {
    const r = tr.firstChild && tr.firstChild.dataset.row;
    if (r !== undefined) paintGridRow(tr, Number(r));
  }
}

function paintGridRow(tr, r) {
  if (!shownGrid) return;
  const { selection } = shownGrid.state;
  const range = gridSelectionRange(selection);
  const inRows = r >= range.top && r <= range.bottom;
  const several = range.top !== range.bottom || range.left !== range.right;
  setGridClass(tr.firstChild, 'current', r === selection.row);
  setGridClass(tr.firstChild, 'in-range', inRows);
  for (let i = 1; i < tr.cells.length; i++) {
    const cell = tr.cells[i];
    const c = i - 1;
    const isCursor = r === selection.row && c === selection.col;
    const selected = several && inRows && c >= range.left && c <= range.right;
    setGridClass(cell, 'cursor', isCursor);
    setGridClass(cell, 'selected', selected);
    if (isCursor || cell.hasAttribute('aria-selected')) {
      if (isCursor || selected) cell.setAttribute('aria-selected', 'true');
      else cell.removeAttribute('aria-selected');
    }
  }
}

// The drawn cell of row r, column c, or null.
export function gridCellElement(r, c) {
  if (!shownGrid) return null;
  finishGridDrawing();
  return shownGrid.body.querySelector('td[data-r="' + r + '"][data-c="' + c + '"]');
}

// Redraws the grid after a change of its rows or columns: the header, and every drawn row.
export function redrawGrid() {
  if (!shownGrid) return;
  shownGrid.partial = false;
  const { tab, body, windowed, headerRow, table } = shownGrid;
  // Labels depend only on the number of columns: inserting or deleting rows keeps them.
  if (headerRow.cells.length - 1 !== gridColumnCount(tab.content)) buildGridHeader(shownGrid);
  else table.setAttribute('aria-rowcount', String(tab.content.length + 1));
  if (windowed && gridWindow) {
    refreshGridWindow(gridWindow);
  } else {
    const total = tab.content.length;
    const rows = Array.from(body.rows);
    for (let r = 0; r < total; r++) {
      if (rows[r]) fillGridRow(rows[r], tab, r);
      else body.append(buildGridRow(tab, r));
    }
    for (let r = total; r < rows.length; r++) rows[r].remove();
  }
  paintGridSelection();
}

// Shows the cursor's cell: the view scrolls as little as it takes, past the sticky headers.
// Everything is read before anything changes, so that the browser lays the table out once, for
// the frame: the column from its label, and in a large grid the row from the window's own
// arithmetic.
export function scrollGridCursorIntoView() {
  if (!shownGrid) return;
  finishGridDrawing();
  const { container, state, headerRow, windowed } = shownGrid;
  const { row, col } = state.selection;
  const label = headerRow.cells[col + 1];
  if (label) {
    const box = container.getBoundingClientRect();
    const rect = label.getBoundingClientRect();
    const left = box.left + headerRow.cells[0].getBoundingClientRect().width;
    if (rect.left < left) container.scrollLeft -= left - rect.left;
    else if (rect.right > box.left + container.clientWidth)
      container.scrollLeft += rect.right - box.left - container.clientWidth;
  }
  if (windowed && gridWindow) {
    scrollGridWindowToRow(gridWindow, row);
    return;
  }
  const cell = gridCellElement(row, col);
  if (!cell) return;
  const box = container.getBoundingClientRect();
  const rect = cell.getBoundingClientRect();
  const top = box.top + headerRow.getBoundingClientRect().height + frozenRowHeight();
  if (rect.top < top) container.scrollTop -= top - rect.top;
  else if (rect.bottom > box.top + container.clientHeight)
    container.scrollTop += rect.bottom - box.top - container.clientHeight;
}

function frozenRowHeight() {
  if (!shownGrid || !shownGrid.state.frozen || shownGrid.state.selection.row === 0) return 0;
  const first = gridCellElement(0, 0);
  return first ? first.getBoundingClientRect().height : 0;
}

// How many rows fit in the view, for Page Up and Page Down.
export function gridPageRows() {
  if (!shownGrid) return 1;
  const { container, headerRow } = shownGrid;
  const rowHeight = gridWindow ? gridWindow.rowHeight : 28;
  return Math.max(1, Math.floor((container.clientHeight - headerRow.getBoundingClientRect().height) / rowHeight) - 1);
}
