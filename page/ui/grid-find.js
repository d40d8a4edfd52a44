// The find bar on a grid: every cell of the whole grid is searched (grid-search.js), a slice of
// work per task so the page keeps painting, and a new query drops the search under way. The
// first match after the cursor is shown as soon as the search has passed it; "3 of 17" once
// every row is counted. Going to a match moves the cell cursor there. Replace and Replace All
// write cells through the grid's history, each one undo step.

// Work per task, and how long typing in the grid settles before the count is made again.

import { gridCellText, gridRowAt } from '../core/grid-model.js';
import { writeGridCellList, writeGridCells } from '../core/grid-edits.js';
import { gridSelection } from '../core/grid-cursor.js';
import {
  cellMatchCount,
  continueGridSearch,
  gridMatchAfter,
  gridMatchOrdinal,
  gridRowMatchTotal,
  gridRowMatches,
  recountGridSearchRow,
  replaceCellMatches,
  startGridSearch,
} from '../core/grid-search.js';
import { registerView, viewOfKind } from './views.js';
import { onGridRowsDrawn, paintGridSelection, scrollGridCursorIntoView } from './grid-view.js';
import { shownGrid } from './grid-state.js';
import { onGridStep, runGridStep } from './grid-commands.js';
import { findElements, nextFindTask } from './find-bar.js';

const GRID_FIND_SLICE_MS = 40;
// The count so far is shown this often while counting: each change costs the page a layout.
const GRID_FIND_PROGRESS_MS = 250;
const GRID_FIND_REFRESH_DELAY_MS = 300;

// The search on screen: { view, search, current: {row, col, k} | null, from, pendingSteps }.
export let gridFind = null;
let gridFindRefreshTimer = 0;

registerView('grid', {
  finder: {
    run: () => runGridFind(),
    step: (backward) => stepGridMatch(backward),
    replace: () => replaceGridMatch(),
    replaceAll: () => replaceAllGridMatches(),
    stop: () => stopGridFind(),
  },
});

function stopGridFind() {
  gridFind = null;
  clearGridFindMarks();
  clearTimeout(gridFindRefreshTimer);
}

function gridFindOptions() {
  return { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
}

// Starts a search of the shown grid from the cursor, or from the current match (keepPlace).
function runGridFind(keepPlace = false) {
  const before = gridFind;
  stopGridFind();
  const view = shownGrid;
  const query = findElements.query.value;
  if (query === '') return showGridFindCount(null);
  const place =
    keepPlace && before && before.current
      ? { ...before.current, k: before.current.k - 1 }
      : { row: view.state.selection.row, col: view.state.selection.col, k: -1 };
  const search = startGridSearch(view.tab.content, query, gridFindOptions(), place.row);
  const run = { view, search, current: null, from: place, pendingSteps: 0, pendingReplace: null };
  gridFind = run;
  continueGridFind(run);
}

function continueGridFind(run) {
  if (gridFind !== run) return;
  if (run.view !== shownGrid || !viewOfKind('grid').isShown()) return stopGridFind();
  const { search } = run;
  const started = performance.now();
  while (!search.done && performance.now() - started < GRID_FIND_SLICE_MS) {
    continueGridSearch(search);
    // The first match goes on screen at once; the count goes on in the next task.
    if (!run.current && search.firstRow >= 0) {
      const first = firstGridMatchInRow(run);
      if (first) {
        goToGridMatch(run, first);
        break;
      }
    }
  }
  if (!search.done) {
    if (performance.now() - (run.progressShownAt || 0) >= GRID_FIND_PROGRESS_MS) {
      run.progressShownAt = performance.now();
      showGridFindCount(run);
    }
    nextFindTask(() => continueGridFind(run));
    return;
  }
  if (!run.current) {
    const first = gridMatchAfter(search, run.from);
    if (first) goToGridMatch(run, first);
  }
  while (run.pendingSteps !== 0 && run.current) {
    const backward = run.pendingSteps < 0;
    run.pendingSteps += backward ? 1 : -1;
    goToGridMatch(run, gridMatchAfter(search, run.current, backward));
  }
  run.pendingSteps = 0;
  showGridFindCount(run);
  markDrawnGridMatches();
  const replace = run.pendingReplace;
  run.pendingReplace = null;
  if (replace === 'all') replaceAllGridMatches();
  else if (replace === 'one') replaceGridMatch();
}

// The first match the search found after the cursor, while the count goes on: in the cursor's
// row from its column on, or in the first row that matched after it.
function firstGridMatchInRow(run) {
  const { search, from } = run;
  const row = search.firstRow;
  const start = row === from.row ? from : { row, col: -1, k: -1 };
  for (const [c, count] of gridRowMatches(search.grid, row, search.pattern)) {
    if (c < start.col) continue;
    const k = c === start.col ? start.k + 1 : 0;
    if (k < count) return { row, col: c, k };
  }
  return null;
}

export function goToGridMatch(run, match) {
  if (!match) return;
  run.current = match;
  const { state } = run.view;
  state.selection = gridSelection(match.row, match.col);
  scrollGridCursorIntoView();
  paintGridSelection();
  markDrawnGridMatches();
}

// The cells drawn that hold a match are marked, the current one apart: a few hundred cells,
// marked again after the view scrolls or the grid changes. Cells are marked as wholes, by class:
// the engine paints text highlights inside table cells wrongly (over other cells' text, and
// left on screen after they are removed).
let markedGridCells = [];

function clearGridFindMarks() {
  for (const cell of markedGridCells) cell.classList.remove('find-match', 'find-current');
  markedGridCells = [];
}

function markDrawnGridMatches() {
  clearGridFindMarks();
  const run = gridFind;
  if (!run || !viewOfKind('grid').isShown()) return;
  const pattern = run.search.cellPattern;
  for (const cell of run.view.body.querySelectorAll('td[data-c]')) {
    const node = cell.firstChild;
    if (!node || node.nodeType !== Node.TEXT_NODE) continue;
    pattern.lastIndex = 0;
    if (!pattern.test(node.data)) continue;
    const isCurrent =
      run.current && run.current.row === Number(cell.dataset.r) && run.current.col === Number(cell.dataset.c);
    cell.classList.add('find-match');
    if (isCurrent) cell.classList.add('find-current');
    markedGridCells.push(cell);
  }
}

let gridFindMarkFrame = 0;
export function scheduleGridFindMarks() {
  if (gridFindMarkFrame) return;
  gridFindMarkFrame = requestAnimationFrame(() => {
    gridFindMarkFrame = 0;
    markDrawnGridMatches();
  });
}

document.addEventListener(
  'scroll',
  (event) => {
    if (gridFind && event.target === gridFind.view.container) scheduleGridFindMarks();
  },
  { capture: true, passive: true },
);

export function showGridFindCount(run) {
  const count = findElements.count;
  if (!run) count.textContent = '';
  else if (!run.search.done) count.textContent = 'Counting… ' + run.search.total;
  else if (run.search.total === 0) count.textContent = 'No matches';
  else if (!run.current) count.textContent = run.search.total + ' matches';
  else count.textContent = gridMatchOrdinal(run.search, run.current) + ' of ' + run.search.total;
}

// F3, Enter: steps wait for the count, which orders the matches.
function stepGridMatch(backward) {
  const run = gridFind;
  // The grid was drawn again (its tab left and shown again): the search starts again.
  if (!run || run.view !== shownGrid) return runGridFind();
  if (!run.search.done || !run.current) {
    run.pendingSteps += backward ? -1 : 1;
    return;
  }
  goToGridMatch(run, gridMatchAfter(run.search, run.current, backward));
  showGridFindCount(run);
}

// The current match gives way to the replacement; the cursor goes on to the next match.
// Replacing waits for the count, as steps do.
function replaceGridMatch() {
  const run = gridFind;
  if (run && !run.search.done) run.pendingReplace = 'one';
  if (!run || !run.search.done || !run.current || shownGrid !== run.view) return;
  const { row, col, k } = run.current;
  const replacement = findElements.replacement.value;
  const text = gridCellText(gridRowAt(run.view.tab.content, row)[col]);
  const changed = replaceCellMatches(text, run.search.pattern, replacement, k);
  const step = runGridStep((grid) => writeGridCells(grid, row, col, [[changed]]));
  if (!step) return;
  const inReplacement = cellMatchCount(replacement, run.search.cellPattern);
  goToGridMatch(run, gridMatchAfter(run.search, { row, col, k: k - 1 + inReplacement }));
  if (run.search.total === 0) run.current = null;
  showGridFindCount(run);
}

// Every match in the grid replaced, as one step of its history.
function replaceAllGridMatches() {
  const run = gridFind;
  if (run && !run.search.done) run.pendingReplace = 'all';
  if (!run || !run.search.done || run.search.total === 0 || shownGrid !== run.view) return;
  const { search } = run;
  const grid = run.view.tab.content;
  const replacement = findElements.replacement.value;
  const cells = { rows: [], cols: [], after: [] };
  for (let r = 0; r < search.rowCounts.length; r++) {
    if (search.rowCounts[r] === 0) continue;
    const row = gridRowAt(grid, r);
    for (const [c] of gridRowMatches(grid, r, search.pattern)) {
      cells.rows.push(r);
      cells.cols.push(c);
      cells.after.push(replaceCellMatches(gridCellText(row[c]), search.pattern, replacement));
    }
  }
  if (!runGridStep((g) => writeGridCellList(g, cells.rows, cells.cols, cells.after))) return;
  runGridFind(false);
}

// A step of the grid's history (an edit, undo, redo) changed the grid: rows whose cells changed
// are counted again at once; other changes move rows or columns, and the search starts again
// once they settle.
onGridStep((step) => noteGridStepForFind(step));
onGridRowsDrawn(() => {
  if (gridFind) scheduleGridFindMarks();
});

function noteGridStepForFind(step) {
  const run = gridFind;
  if (!run || shownGrid !== run.view || findElements.bar.classList.contains('hidden')) return;
  if (run.search.done && step.kind === 'cells' && step.rowsBefore === step.rowsAfter && !step.grown) {
    for (let i = 0; i < step.before.length; i++) recountGridSearchRow(run.search, step.top + i);
    if (run.current && gridRowMatchTotal(run.search.grid, run.current.row, run.search.pattern) === 0)
      run.current = null;
    showGridFindCount(run);
    scheduleGridFindMarks();
    return;
  }
  clearTimeout(gridFindRefreshTimer);
  gridFindRefreshTimer = setTimeout(() => {
    if (gridFind === run && viewOfKind('grid').isShown()) runGridFind(true);
  }, GRID_FIND_REFRESH_DELAY_MS);
}

// TEMPORARY, for the test bridge of app.js: lets a test replace goToGridMatch.
export function replaceGoToGridMatchForTests(value) {
  // eslint-disable-next-line no-func-assign
  goToGridMatch = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace showGridFindCount.
export function replaceShowGridFindCountForTests(value) {
  // eslint-disable-next-line no-func-assign
  showGridFindCount = value;
}
