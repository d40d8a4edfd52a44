// The grid's keyboard and mouse, as a data grid has them: the grid is one Tab stop and the cell
// cursor moves inside it; typing replaces the cursor's cell, Enter, F2 or a double-click edit it
// in place (Enter commits and moves down, Alt+Enter breaks the line, Escape cancels).

import { GRID_CELL_EDITED_CHARS } from '../core/size-limits.js';
import { columnLabel, gridCellText, gridRowAt } from '../core/grid-model.js';
import { gridShownRowAt } from '../core/compact-grid.js';
import { gridColumnCount, usedGridExtent } from '../core/grid-edits.js';
import { gridSelection, gridSelectionAround, gridSelectionRange, movedGridSelection } from '../core/grid-cursor.js';
import { registerView } from './views.js';
import { pageElements } from './state.js';
import {
  finishGridDrawing,
  gridCellElement,
  gridPageRows,
  onGridShown,
  paintGridSelection,
  scrollGridCursorIntoView,
  setGridColumnWidth,
} from './grid-view.js';
import { shownGrid } from './grid-state.js';
import {
  clearGridRange,
  commitGridEdit,
  copyGridRange,
  deleteGridLines,
  endGridEdit,
  gridUndo,
  insertGridLines,
  openGridMenu,
  pasteIntoGrid,
  selectWholeGrid,
  wholeGridRange,
} from './grid-commands.js';
import { noteEditUnderWay } from './tabs.js';
import { stopGridWindow } from './grid-window.js';

onGridShown((view) => listenToGrid(view));

function listenToGrid(view) {
  const { container, table } = view;
  // A key or a click finds the whole grid drawn, however soon it comes after the grid is shown.
  const whole = (handler) => (event) => {
    finishGridDrawing();
    handler(event);
  };
  container.addEventListener('keydown', whole(onGridKey));
  container.addEventListener('drop', (event) => event.preventDefault());
  table.addEventListener('mousedown', whole(onGridMouseDown));
  table.addEventListener('dblclick', whole(onGridDoubleClick));
  table.addEventListener('contextmenu', whole(onGridContextMenu));
  table.addEventListener('input', onGridEditInput);
  container.addEventListener('focusout', (event) => {
    const editing = shownGrid?.state.editing;
    if (editing && event.target === editing.cell && !container.contains(event.relatedTarget)) commitGridEdit();
  });
}

// Clipboard events go to the node the document's selection is in, which is not the grid when
// the grid has the focus but the page's selection is elsewhere (Edit menu, after a click on a
// header): the grid takes them whenever it has the focus. The engine offers Cut, Copy and
// Paste only when the selection allows them or a before- event is cancelled.
function gridHasFocus() {
  return Boolean(shownGrid && shownGrid.container.isConnected && shownGrid.container.contains(document.activeElement));
}

for (const kind of ['copy', 'cut', 'paste']) {
  document.addEventListener(
    `before${kind}`,
    (event) => {
      if (gridHasFocus() && !shownGrid.state.editing) event.preventDefault();
    },
    true,
  );
  document.addEventListener(
    kind,
    (event) => {
      if (gridHasFocus()) onGridClipboard(event, kind);
    },
    true,
  );
}

function onGridClipboard(event, kind) {
  if (shownGrid.state.editing) {
    // In a cell being edited the text is plain: pasted markup never enters it.
    if (kind === 'paste') {
      event.preventDefault();
      const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
      if (text) document.execCommand('insertText', false, text);
    }
    return;
  }
  if (kind === 'paste') pasteIntoGrid(event);
  else copyGridRange(event, kind === 'cut');
}

const GRID_MOVE_KEYS = new Set([
  'ArrowUp',
  'ArrowDown',
  'ArrowLeft',
  'ArrowRight',
  'Home',
  'End',
  'PageUp',
  'PageDown',
  'Tab',
  'Enter',
]);

function onGridKey(event) {
  if (!shownGrid || event.defaultPrevented) return;
  const { state } = shownGrid;
  const ctrl = event.ctrlKey || event.metaKey;
  if (state.editing) {
    // A shortcut of the page (save, close, a new tab…) sees the edit as written.
    if (ctrl && event.key.length === 1 && !'acvxyz'.includes(event.key.toLowerCase())) commitGridEdit();
    else onGridEditKey(event);
    return;
  }
  if (state.busy) {
    if (!ctrl) event.preventDefault();
    return;
  }
  // Shift+Tab comes as ISO_Left_Tab on some keyboards.
  const key = event.keyCode === 9 ? 'Tab' : event.key;
  if (ctrl && !event.altKey) {
    const lower = key.length === 1 ? key.toLowerCase() : key;
    if (lower === 'z' || lower === 'y') {
      event.preventDefault();
      gridUndo(lower === 'y' || event.shiftKey);
    } else if (lower === 'a') {
      event.preventDefault();
      selectWholeGrid();
    } else if (key === '+' || key === '=') {
      event.preventDefault();
      insertGridLines();
    } else if (key === '-') {
      event.preventDefault();
      deleteGridLines();
    } else if (GRID_MOVE_KEYS.has(key) && key !== 'Tab') {
      moveGridCursor(event, key);
    }
    return;
  }
  if (event.altKey) return;
  if (GRID_MOVE_KEYS.has(key)) {
    moveGridCursor(event, key);
  } else if (key === 'F2') {
    event.preventDefault();
    startGridEdit(false);
  } else if (key === 'Delete' || key === 'Backspace') {
    event.preventDefault();
    clearGridRange();
  } else if (key === 'ContextMenu' || (key === 'F10' && event.shiftKey)) {
    event.preventDefault();
    const cell = gridCellElement(state.selection.row, state.selection.col);
    const rect = (cell || shownGrid.container).getBoundingClientRect();
    openGridMenu(rect.left, rect.bottom);
  } else if (key.length === 1 || (key.length === 2 && key.codePointAt(0) > 0xffff)) {
    // A printable character starts an edit that replaces the cell's text.
    event.preventDefault();
    startGridEdit(true, key);
  }
}

function moveGridCursor(event, key = event.key) {
  const { state, tab } = shownGrid;
  if (key === 'Enter' && !event.shiftKey && !event.ctrlKey) {
    // Enter edits the cell; in a selected range it would move inside it.
    event.preventDefault();
    startGridEdit(false);
    return;
  }
  const moved = movedGridSelection(
    state.selection,
    key,
    { shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey },
    {
      rows: tab.content.length,
      columns: gridColumnCount(tab.content),
      pageRows: gridPageRows(),
      used: () => usedGridExtent(tab.content),
    },
  );
  if (!moved) return;
  event.preventDefault();
  state.selection = moved;
  scrollGridCursorIntoView();
  paintGridSelection();
}

// Editing: the cursor's cell takes plain text with a caret. `replace` starts from an empty cell
// with `typed` in it.
function startGridEdit(replace, typed = '') {
  const { state, container } = shownGrid;
  const { row, col } = state.selection;
  state.selection = gridSelection(row, col);
  scrollGridCursorIntoView();
  paintGridSelection();
  const cell = gridCellElement(row, col);
  if (!cell) return;
  // A cell too long to edit here is told by its length, without decoding it (a cell of tens of
  // megabytes takes a second to decode; see gridShownRowAt).
  const { row: shownRow, lengths } = gridShownRowAt(shownGrid.tab.content, row);
  const length = lengths ? lengths[col] : gridCellText(shownRow[col]).length;
  if (!replace && length > GRID_CELL_EDITED_CHARS) {
    pageElements.statusNotice.textContent =
      'This cell holds ' + length.toLocaleString('en-US') + ' characters: too many to edit here. Typing replaces it.';
    return;
  }
  const original = gridCellText(gridRowAt(shownGrid.tab.content, row)[col]);
  const text = replace ? typed : original;
  state.editing = { row, col, cell, original, text };
  if (replace) noteEditUnderWay(shownGrid.tab, { row });
  cell.classList.add('editing');
  cell.classList.remove('multiline');
  cell.textContent = text;
  cell.contentEditable = 'plaintext-only';
  cell.focus({ preventScroll: true });
  const range = document.createRange();
  range.selectNodeContents(cell);
  range.collapse(false);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  if (!container.contains(document.activeElement)) container.focus({ preventScroll: true });
}

function onGridEditInput(event) {
  const editing = shownGrid?.state.editing;
  if (!editing || event.target !== editing.cell) return;
  editing.text = editing.cell.textContent;
  noteEditUnderWay(shownGrid.tab, { row: editing.row });
}

function onGridEditKey(event) {
  const editing = shownGrid.state.editing;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    endGridEdit(false);
  } else if (event.key === 'Enter' && event.altKey) {
    event.preventDefault();
    document.execCommand('insertText', false, '\n');
    editing.text = editing.cell.textContent;
  } else if (event.key === 'Enter' || event.keyCode === 9) {
    event.preventDefault();
    commitGridEdit();
    const toward =
      event.key === 'Enter' ? (event.shiftKey ? 'ArrowUp' : 'ArrowDown') : event.shiftKey ? 'ArrowLeft' : 'ArrowRight';
    moveGridCursor({ key: toward, shiftKey: false, ctrlKey: false, preventDefault() {} });
  }
}

// Before the editor area shows something else, an edit under way is written.
registerView('grid', {
  hide() {
    commitGridEdit();
    stopGridWindow();
  },
  flushPendingEdits: () => commitGridEdit(),
  editUnderWay(tab) {
    const editing = shownGrid && shownGrid.tab === tab ? shownGrid.state.editing : null;
    return editing && editing.text !== editing.original ? editing : null;
  },
});

// The cell, column label or row number under an event, as { row, col } (-1 for a whole line).
function gridPlaceOf(target) {
  if (!(target instanceof Element)) return null;
  const cell = target.closest('td, th');
  if (!cell) return null;
  if (cell.dataset.r !== undefined) return { row: Number(cell.dataset.r), col: Number(cell.dataset.c) };
  if (cell.dataset.col !== undefined) return { row: -1, col: Number(cell.dataset.col) };
  if (cell.dataset.row !== undefined) return { row: Number(cell.dataset.row), col: -1 };
  if (cell.classList.contains('corner')) return { row: -1, col: -1 };
  return null;
}

function onGridMouseDown(event) {
  if (!shownGrid || event.button !== 0) return;
  const { state, container, tab } = shownGrid;
  if (event.target instanceof Element && event.target.classList.contains('column-edge')) {
    startColumnResize(event);
    return;
  }
  const place = gridPlaceOf(event.target);
  if (!place) return;
  if (state.editing && state.editing.cell.contains(event.target)) return;
  event.preventDefault();
  commitGridEdit();
  container.focus({ preventScroll: true });
  if (state.busy) return;
  const lastRow = tab.content.length - 1;
  const lastCol = gridColumnCount(tab.content) - 1;
  const pick = (p, extend) => {
    const base = state.selection;
    if (p.row < 0 && p.col < 0) return gridSelectionAround(base.row, base.col, wholeGridRange(tab.content));
    if (p.row < 0) {
      const from = extend ? base.anchorCol : p.col;
      return { row: 0, col: p.col, anchorRow: lastRow, anchorCol: from };
    }
    if (p.col < 0) {
      const from = extend ? base.anchorRow : p.row;
      return { row: p.row, col: 0, anchorRow: from, anchorCol: lastCol };
    }
    return extend
      ? { row: p.row, col: p.col, anchorRow: base.anchorRow, anchorCol: base.anchorCol }
      : gridSelection(p.row, p.col);
  };
  state.selection = pick(place, event.shiftKey);
  paintGridSelection();
  // Dragging extends the range from where the button went down.
  const move = (ev) => {
    const over = gridPlaceOf(document.elementFromPoint(ev.clientX, ev.clientY));
    if (!over || over.row < 0 !== place.row < 0 || over.col < 0 !== place.col < 0) return;
    state.selection = pick(over, true);
    paintGridSelection();
  };
  const up = () => {
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', up);
  };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
}

function onGridDoubleClick(event) {
  if (!shownGrid || shownGrid.state.busy) return;
  if (event.target instanceof Element && event.target.classList.contains('column-edge')) {
    fitGridColumn(Number(event.target.dataset.edge));
    return;
  }
  const place = gridPlaceOf(event.target);
  if (!place || place.row < 0 || place.col < 0 || shownGrid.state.editing) return;
  shownGrid.state.selection = gridSelection(place.row, place.col);
  startGridEdit(false);
}

function onGridContextMenu(event) {
  if (!shownGrid) return;
  const place = gridPlaceOf(event.target);
  if (!place) return;
  event.preventDefault();
  commitGridEdit();
  const { state } = shownGrid;
  const range = gridSelectionRange(state.selection);
  const inRange =
    (place.row < 0 || (place.row >= range.top && place.row <= range.bottom)) &&
    (place.col < 0 || (place.col >= range.left && place.col <= range.right));
  if (!inRange && place.row >= 0 && place.col >= 0) state.selection = gridSelection(place.row, place.col);
  paintGridSelection();
  openGridMenu(event.clientX, event.clientY);
}

// Dragging a label's right edge sets the column's width.
function startColumnResize(event) {
  event.preventDefault();
  const col = Number(event.target.dataset.edge);
  const label = shownGrid.headerRow.cells[col + 1];
  if (!label) return;
  const startX = event.clientX;
  const startWidth = label.getBoundingClientRect().width;
  const move = (ev) => {
    setGridColumnWidth(col, Math.max(24, Math.round(startWidth + ev.clientX - startX)));
  };
  const up = () => {
    document.removeEventListener('mousemove', move);
    document.removeEventListener('mouseup', up);
  };
  document.addEventListener('mousemove', move);
  document.addEventListener('mouseup', up);
}

// A double-click on the edge fits the column to the widest text of the rows in view.
function fitGridColumn(col) {
  const label = shownGrid.headerRow.cells[col + 1];
  if (!label) return;
  const measure = document.createElement('span');
  measure.className = 'grid-measure';
  shownGrid.container.append(measure);
  let widest = 0;
  for (const cell of [label, ...shownGrid.body.querySelectorAll('td[data-c="' + col + '"]')]) {
    measure.textContent = cell === label ? columnLabel(col) : cell.textContent;
    widest = Math.max(widest, measure.getBoundingClientRect().width);
  }
  measure.remove();
  setGridColumnWidth(col, Math.ceil(widest) + 20);
}
