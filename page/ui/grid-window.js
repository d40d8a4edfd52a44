// Grids from this many rows draw only the rows in view and a margin, rebuilt while scrolling.

import { gridStateOf } from './grid-state.js';

export const WINDOWED_GRID_MIN_ROWS = 1000;
const GRID_WINDOW_MARGIN_ROWS = 8;
// After a jump (Page Down, Ctrl+End, a far scroll) the window holds only the rows in view until
// the view has stayed put this long: a margin refilled at each jump is laid out for nothing, and
// cost the frame that shows the jump a third more layout.
const GRID_WINDOW_MARGIN_DELAY_MS = 300;
// WebKit lays out no element taller than about 33.5 million pixels; past this height the
// scroll range stands for the rows in proportion instead of one row height per row.
const MAX_GRID_SCROLL_HEIGHT = 30000000;

// The windowed view of a large grid. Between two spacer rows it holds the rows in view and a
// margin, refilled from the grid as the container scrolls or changes size. Row elements are
// reused, since making a thousand cells per frame costs more than a frame; rows still in range
// stay as they are, so the focused cell and its caret survive small scrolls.
export let gridWindow = null;

// Called whenever the editor area is about to show something else, once an edit under way is
// written (grid-keys.js).
export function stopGridWindow() {
  if (gridWindow) {
    gridWindow.resizeObserver.disconnect();
    clearTimeout(gridWindow.marginTimer);
  }
  gridWindow = null;
}

function makeSpacerRow(columns) {
  const row = document.createElement('tr');
  row.className = 'grid-spacer';
  const cell = document.createElement('td');
  cell.colSpan = columns + 1;
  row.append(cell);
  return row;
}

// `fillRow(tr, tab, r)` makes a row element show row r: the view draws, the window only places.
export function startGridWindow(container, headerRow, body, tab, fillRow) {
  const columns = headerRow.cells.length - 1;
  const view = {
    container,
    headerRow,
    tab,
    fillRow,
    rows: [],
    from: 0,
    rowHeight: 0,
    columnWidths: [],
    topSpacer: makeSpacerRow(columns),
    bottomSpacer: makeSpacerRow(columns),
    // Row 0 while the first row is frozen (placeFrozenGridRow).
    frozenRow: null,
    // Rows taken out of the window, kept to be filled again: making a row makes its cells.
    pool: [],
    // Set while the margin is held after a jump.
    marginTimer: 0,
  };
  body.append(view.topSpacer, view.bottomSpacer);
  gridWindow = view;
  // Rows have the height the style sheet gives them; measured once on two real rows.
  showGridRows(view, 0, 2);
  const [first, second] = view.rows;
  view.rowHeight = second.getBoundingClientRect().top - first.getBoundingClientRect().top || 28;
  updateGridWindow(view);
  container.addEventListener('scroll', () => updateGridWindow(view), { passive: true });
  view.resizeObserver = new ResizeObserver(() => updateGridWindow(view));
  view.resizeObserver.observe(container);
}

function updateGridWindow(view) {
  const { container, rowHeight } = view;
  holdColumnWidths(view);
  const total = view.tab.content.length;
  const headerHeight = view.headerRow.getBoundingClientRect().height;
  const fullHeight = total * rowHeight;
  const height = Math.min(fullHeight, MAX_GRID_SCROLL_HEIGHT);
  const inView = Math.max(0, (container.clientHeight - headerHeight) / rowHeight);
  const range = Math.max(0, height + headerHeight - container.clientHeight);
  const top = Math.min(container.scrollTop, range);
  // The row at the top of the view, with the fraction of it scrolled past.
  const exact = range > 0 ? (top / range) * Math.max(0, total - inView) : 0;
  const first = Math.floor(exact);
  const shown = Math.ceil(inView) + 1;
  // A jump: fewer than half the rows now in view were drawn.
  const drawn = Math.max(0, Math.min(view.from + view.rows.length, first + shown) - Math.max(view.from, first));
  if (view.rows.length > 0 && 2 * drawn < shown) holdGridWindowMargin(view);
  const margin = view.marginTimer ? 0 : GRID_WINDOW_MARGIN_ROWS;
  let from = Math.max(0, first - margin);
  let topHeight = from * rowHeight;
  if (height < fullHeight) {
    // Scaled: the rows are placed at the scroll position, with as much margin above as fits.
    from = Math.min(first, Math.max(from, Math.ceil(exact - top / rowHeight)));
    topHeight = Math.max(0, top - (exact - from) * rowHeight);
  }
  const to = Math.min(total, first + shown + margin);
  // A frozen first row is drawn above the top spacer whatever the window holds, and stands for
  // row 0 in the spacer's height.
  if (placeFrozenGridRow(view) && from < 1) {
    topHeight += (1 - from) * rowHeight;
    from = 1;
  }
  showGridRows(view, from, Math.max(from, to));
  view.topSpacer.firstChild.style.height = Math.max(0, topHeight - (view.frozenRow ? rowHeight : 0)) + 'px';
  view.bottomSpacer.firstChild.style.height = Math.max(0, height - topHeight - (to - from) * rowHeight) + 'px';
}

function holdGridWindowMargin(view) {
  clearTimeout(view.marginTimer);
  view.marginTimer = setTimeout(() => {
    view.marginTimer = 0;
    if (gridWindow === view) updateGridWindow(view);
  }, GRID_WINDOW_MARGIN_DELAY_MS);
}

// Keeps row 0 drawn first, ahead of the window, while the first row is frozen: sticky cells
// stay under the labels only as long as they are in the table, and the window leaves row 0
// behind once the view scrolls past it. Gives whether it is drawn.
function placeFrozenGridRow(view) {
  const frozen = gridStateOf(view.tab).frozen && view.tab.content.length > 0;
  if (!frozen) {
    if (view.frozenRow) view.frozenRow.remove();
    view.frozenRow = null;
    return false;
  }
  if (!view.frozenRow) {
    view.frozenRow = document.createElement('tr');
    view.fillRow(view.frozenRow, view.tab, 0);
  }
  if (view.frozenRow.nextSibling !== view.topSpacer) view.topSpacer.before(view.frozenRow);
  return true;
}

// A column keeps the widest width its drawn rows have given it, so that columns do not jump
// while rows of other widths scroll past. Read before the rows change, while the layout is
// still clean; a pixel or two of rounding is not growth.
function holdColumnWidths(view) {
  const cells = view.headerRow.cells;
  for (let c = 0; c < cells.length; c++) {
    const width = cells[c].offsetWidth;
    if (width > (view.columnWidths[c] || 0) + 2) {
      view.columnWidths[c] = width;
      cells[c].style.minWidth = width + 'px';
    }
  }
}

// Makes rows from..to-1 the drawn ones. Rows already drawn for an index in range stay; the
// others are refilled for the new indices, except one holding the focus, which goes. When fewer
// than half the rows stay (a page down, a jump), every row is refilled where it stands: moving
// rows from one end of the table to the other makes the engine lay out the table anew.
function showGridRows(view, from, to) {
  const old = view.rows;
  const oldFrom = view.from;
  if (from === oldFrom && to === oldFrom + old.length) return;
  let keepFrom = Math.max(from, oldFrom);
  let keepTo = Math.max(keepFrom, Math.min(to, oldFrom + old.length));
  if (2 * (keepTo - keepFrom) < old.length) keepFrom = keepTo = from;
  const focused = document.activeElement;
  const spare = [];
  for (let i = 0; i < old.length; i++) {
    const r = oldFrom + i;
    if (r >= keepFrom && r < keepTo) continue;
    if (old[i].contains(focused)) old[i].remove();
    else spare.push(old[i]);
  }
  const rows = [];
  if (keepFrom === keepTo) {
    // A jump: spare rows are refilled where they stand, in order.
    for (let r = from; r < to; r++) {
      const row =
        spare.shift() ||
        view.bottomSpacer.parentNode.insertBefore(view.pool.pop() || document.createElement('tr'), view.bottomSpacer);
      view.fillRow(row, view.tab, r);
      rows.push(row);
    }
  } else {
    const above = document.createDocumentFragment();
    const below = document.createDocumentFragment();
    const take = (r, fragment) => {
      const row = spare.pop() || view.pool.pop() || document.createElement('tr');
      view.fillRow(row, view.tab, r);
      fragment.append(row);
      return row;
    };
    for (let r = from; r < keepFrom; r++) rows.push(take(r, above));
    rows.push(...old.slice(keepFrom - oldFrom, keepTo - oldFrom));
    for (let r = keepTo; r < to; r++) rows.push(take(r, below));
    view.topSpacer.after(above);
    view.bottomSpacer.before(below);
  }
  for (const row of spare) {
    row.remove();
    view.pool.push(row);
  }
  view.rows = rows;
  view.from = from;
}

// Draws every row of the window again from the grid (after rows moved, were inserted or
// deleted, or columns changed). Each drawn row is refilled where it stands: cells whose text
// did not change are left alone, and no element is made anew.
export function refreshGridWindow(view) {
  view.columnWidths = [];
  const columns = view.headerRow.cells.length;
  for (const spacer of [view.topSpacer, view.bottomSpacer]) {
    if (spacer.firstChild.colSpan !== columns) spacer.firstChild.colSpan = columns;
  }
  // The window first, while the layout is still clean: it reads the sizes of the view.
  updateGridWindow(view);
  if (view.frozenRow) view.fillRow(view.frozenRow, view.tab, 0);
  for (let i = 0; i < view.rows.length; i++) view.fillRow(view.rows[i], view.tab, view.from + i);
}

// Scrolls so that row r is in view, as little as it takes: to the top of the view when it is
// above, to the bottom when it is below.
export function scrollGridWindowToRow(view, r) {
  const { container, rowHeight } = view;
  const total = view.tab.content.length;
  const headerHeight = view.headerRow.getBoundingClientRect().height;
  const height = Math.min(total * rowHeight, MAX_GRID_SCROLL_HEIGHT);
  const inView = Math.max(1, Math.floor((container.clientHeight - headerHeight) / rowHeight));
  const range = Math.max(0, height + headerHeight - container.clientHeight);
  const span = Math.max(1, total - (container.clientHeight - headerHeight) / rowHeight);
  const first = range > 0 ? (Math.min(container.scrollTop, range) / range) * span : 0;
  // A frozen first row covers the row at the top of the view.
  const covered = view.frozenRow && r > 0 ? 1 : 0;
  let target = null;
  if (r < Math.ceil(first) + covered) target = r - covered;
  else if (r > Math.floor(first) + inView - 1) target = r - inView + 1;
  if (target === null) return;
  container.scrollTop = Math.round((Math.max(0, target) / span) * range);
  updateGridWindow(view);
}
