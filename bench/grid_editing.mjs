// Editing the largest grid through the real host: cell cursor moves, inserting and deleting a
// row, pasting 10,000 × 10 cells, sorting by a text and by a number column, undoing a sort and
// saving after one. Keys are real key presses (WebDriver actions), each timed from its keydown to
// the end of the next frame after the page handled it. The engine's floor is measured in the same
// run twice over: keys the page does nothing with, and the same cursor keys on a static table of
// the rows in view, in the grid's place and with its classes, where each key makes the change
// the grid's would (a highlighted cell moves; a page of rows takes the texts of the next rows).
// Cursor figures are given per key kind and as ratios to that static floor.

import fs from 'node:fs';

import { AppSession, waitForDownload, withTimeout } from './lib/app_session.mjs';
import { ensureInputs, inputCatalogue } from './lib/inputs.mjs';
import { measureOpen } from './documents.mjs';
import { figure, notMeasured } from './lib/report.mjs';
import { median, percentile } from './lib/stats.mjs';

const GROUP = 'Grid editing';
const STEP_TIMEOUT_MS = 120000;
const PASTE_ROWS = 10000;
const PASTE_COLUMNS = 10;

// ---- Scripts that run in the page ----

/**
 * Times each keydown to the end of the next frame after the page handled it: a task queued from
 * that frame's animation callback runs once the frame's layout and paint are done, so a change
 * that is costly to draw counts in full. A modifier's own keydown (Control of Ctrl+V) is no
 * sample: it would stand in for the key that follows it.
 */
function installGridKeyProbe() {
  const probe = (window.__benchGridKeys = { down: null, samples: [] });
  const modifiers = new Set(['Control', 'Shift', 'Alt', 'Meta']);
  document.addEventListener(
    'keydown',
    (event) => {
      if (!modifiers.has(event.key)) probe.down = event.timeStamp;
    },
    true,
  );
  const sample = () => {
    const down = probe.down;
    if (down === null) return;
    probe.down = null;
    requestAnimationFrame(() => setTimeout(() => probe.samples.push(performance.now() - down), 0));
  };
  document.addEventListener('keydown', (event) => {
    // Ctrl+V pastes in a task of its own: its frame is the one after the paste was handled.
    if (!modifiers.has(event.key) && !(event.ctrlKey && event.key === 'v')) sample();
  });
  document.addEventListener('paste', sample);
}

function focusOutsideGrid() {
  let idle = document.getElementById('bench-idle');
  if (!idle) {
    idle = document.createElement('div');
    idle.id = 'bench-idle';
    idle.tabIndex = -1;
    document.body.append(idle);
  }
  idle.focus();
}

/**
 * Puts in the grid's place a static copy of it holding just the rows in view, with no listener of
 * ours (a copy of the elements carries none), and gives it a key handler of its own that makes the
 * change each cursor key makes on screen: Down and Right move the highlighted cell and its row and
 * column labels (past the last row in view, the rows take the texts of the rows one further on, as
 * the grid scrolls by a row); Page Down shows the next page of rows; Ctrl+End the last rows, with
 * the cell in the last column; Ctrl+Home the first rows and the first cell. Every text shown is
 * read from the grid here, beforehand, so no code of the page runs while keys are timed.
 */
function showStaticGridFloor(pageDowns, arrowDowns) {
  const grid = document.querySelector('.spreadsheet');
  const box = grid.getBoundingClientRect();
  const headerBottom = grid.querySelector('thead').getBoundingClientRect().bottom;
  const copy = grid.cloneNode(true);
  copy.classList.add('bench-static-floor');
  const originals = Array.from(grid.querySelector('tbody').rows);
  const copies = Array.from(copy.querySelector('tbody').rows);
  const kept = [];
  originals.forEach((tr, i) => {
    const rect = tr.getBoundingClientRect();
    const inView = !tr.classList.contains('grid-spacer') && rect.bottom > headerBottom && rect.top < box.bottom;
    if (inView) kept.push(copies[i]);
    else copies[i].remove();
  });
  const first = Number(kept[0].firstChild.textContent) - 1;
  const count = kept.length;
  const columns = kept[0].cells.length - 1;
  const content = getActiveTab().content;
  const total = content.length;
  const texts = new Map();
  const read = (from) => {
    for (let r = from; r < Math.min(total, from + count); r++) {
      if (!texts.has(r))
        texts.set(
          r,
          gridRowAt(content, r).map((cell) => shownCellText(gridCellText(cell))),
        );
    }
  };
  for (let from = first; from <= first + arrowDowns + pageDowns * count; from++) read(from);
  read(Math.max(0, total - count));
  const state = { top: first, row: 0, col: 0 };
  const labels = copy.querySelector('thead tr').cells;
  const show = (top) => {
    state.top = top;
    kept.forEach((tr, i) => {
      const r = top + i;
      const row = texts.get(r) ?? [];
      tr.cells[0].textContent = r < total ? String(r + 1) : '';
      for (let c = 0; c < columns; c++) tr.cells[c + 1].textContent = row[c] ?? '';
    });
  };
  const highlight = (row, col) => {
    const before = kept[state.row];
    before.cells[state.col + 1].classList.remove('cursor');
    before.cells[0].classList.remove('current');
    labels[state.col + 1].classList.remove('current');
    state.row = row;
    state.col = col;
    kept[row].cells[col + 1].classList.add('cursor');
    kept[row].cells[0].classList.add('current');
    labels[col + 1].classList.add('current');
  };
  for (const cell of copy.querySelectorAll('.cursor, .current, .selected, .in-range')) {
    cell.classList.remove('cursor', 'current', 'selected', 'in-range');
  }
  show(first);
  highlight(Math.min(1, count - 1), Math.min(1, columns - 1));
  copy.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowDown') {
      if (state.row < count - 1) highlight(state.row + 1, state.col);
      else show(state.top + 1);
    } else if (event.key === 'ArrowRight') highlight(state.row, Math.min(columns - 1, state.col + 1));
    else if (event.key === 'PageDown') show(state.top + count);
    else if (event.key === 'End' && event.ctrlKey) {
      show(Math.max(0, total - count));
      highlight(count - 1, columns - 1);
    } else if (event.key === 'Home' && event.ctrlKey) {
      show(0);
      highlight(0, 0);
    } else return;
    event.preventDefault();
  });
  grid.replaceWith(copy);
  window.__benchHiddenGrid = grid;
  copy.focus();
  return { rows: count, columns, first };
}

function restoreGrid() {
  document.querySelector('.bench-static-floor').replaceWith(window.__benchHiddenGrid);
  window.__benchHiddenGrid = null;
}

function focusGridAt(row, col, anchorRow, anchorCol) {
  const state = gridStates.get(getActiveTab());
  state.selection = { row, col, anchorRow: anchorRow ?? row, anchorCol: anchorCol ?? col };
  document.querySelector('.spreadsheet').focus();
  scrollGridCursorIntoView();
  paintGridSelection();
}

/** Sorts by a column as the menu does; gives the time to the next frame and whether progress showed. */
async function sortInPage(column, descending) {
  const state = gridStates.get(getActiveTab());
  state.selection = gridSelection(1, column);
  state.keepHeader = true;
  let progressSeen = false;
  const observer = new MutationObserver(() => {
    if (document.querySelector('.grid-progress')) progressSeen = true;
  });
  observer.observe(document.querySelector('.spreadsheet'), { childList: true });
  const start = performance.now();
  await sortGridRows(descending);
  await new Promise((resolve) => requestAnimationFrame(resolve));
  observer.disconnect();
  return { ms: performance.now() - start, progressSeen, steps: state.history.done.length };
}

// ---- Steps ----

async function pressTimed(session, combo, count = 1) {
  const before = await session.js(() => window.__benchGridKeys.samples.length);
  for (let i = 0; i < count; i++) {
    await withTimeout(session.app.press(combo), STEP_TIMEOUT_MS, `pressing ${combo}`);
    await session.waitFor((n) => window.__benchGridKeys.samples.length >= n, STEP_TIMEOUT_MS, `${combo} on screen`, [
      before + i + 1,
    ]);
  }
  const samples = await session.js(() => window.__benchGridKeys.samples);
  return samples.slice(before);
}

const CURSOR_ARROW_DOWNS = 20;
const CURSOR_PAGE_DOWNS = 10;
const CURSOR_JUMPS = 5;

/** The cursor keys of a run, by kind: arrows, Page Down, and Ctrl+End / Ctrl+Home. */
async function pressCursorKeys(session) {
  const kinds = { arrow: [], page: [], jump: [] };
  kinds.arrow.push(...(await pressTimed(session, 'down', CURSOR_ARROW_DOWNS)));
  kinds.page.push(...(await pressTimed(session, 'pagedown', CURSOR_PAGE_DOWNS)));
  kinds.arrow.push(...(await pressTimed(session, 'right', 5)));
  for (let i = 0; i < CURSOR_JUMPS; i++) {
    kinds.jump.push(...(await pressTimed(session, 'ctrl+end')));
    kinds.jump.push(...(await pressTimed(session, 'ctrl+home')));
  }
  return kinds;
}

async function runOnce(input, log) {
  const session = await AppSession.open({ emptyStorage: true });
  const out = {};
  try {
    await measureOpen(session, input);
    await session.js(installGridKeyProbe);
    log('  floor: keys the page ignores');
    await session.js(focusOutsideGrid);
    out.floor = await pressTimed(session, 'down', 30);

    log('  floor: the same cursor keys on a static table of the rows in view');
    out.staticTable = await session.js(showStaticGridFloor, [CURSOR_PAGE_DOWNS, CURSOR_ARROW_DOWNS]);
    out.staticFloor = await pressCursorKeys(session);
    await session.js(restoreGrid);

    log('  cursor moves');
    await session.js(focusGridAt, [1, 1]);
    out.moves = await pressCursorKeys(session);

    log('  insert and delete a row half-way');
    const middle = Math.floor(input.rows / 2);
    out.inserts = [];
    out.deletes = [];
    for (let i = 0; i < 5; i++) {
      await session.js(focusGridAt, [middle, 0]);
      out.inserts.push(...(await pressTimed(session, 'ctrl+=')));
      out.deletes.push(...(await pressTimed(session, 'ctrl+-')));
    }

    log(`  paste ${PASTE_ROWS} × ${PASTE_COLUMNS}`);
    await session.js(focusGridAt, [1, 0, PASTE_ROWS, PASTE_COLUMNS - 1]);
    await pressTimed(session, 'ctrl+c');
    await session.js(focusGridAt, [middle, 0]);
    out.paste = (await pressTimed(session, 'ctrl+v'))[0];
    const pasted = await session.js((r) => gridRowAt(getActiveTab().content, r)[0], [middle + 1]);
    if (pasted !== '2') out.pasteProblem = `the paste did not land (row ${middle + 2} reads ${JSON.stringify(pasted)})`;

    log('  sort by name (text), then by amount (numbers)');
    out.sortText = await session.js(sortInPage, [1, false], STEP_TIMEOUT_MS);
    out.sortNumbers = await session.js(sortInPage, [3, true], STEP_TIMEOUT_MS);

    log('  save after the sort');
    session.app.clearEvents();
    const saveStart = Date.now();
    await session.js(() => {
      saveFile();
    });
    const saved = await waitForDownload(session.app, STEP_TIMEOUT_MS);
    out.saveMs = Date.now() - saveStart;
    out.savedBytes = saved.path ? fs.statSync(saved.path).size : null;

    log('  undo the sort');
    await session.js(() => document.querySelector('.spreadsheet').focus());
    out.undo = (await pressTimed(session, 'ctrl+z'))[0];
  } finally {
    await session.close();
  }
  return out;
}

/** Measures the largest grid of the catalogue (1,000,000 rows; 100,000 in quick mode). */
export async function measureGridEditing({ inputDir, quick, runs, log }) {
  const grids = inputCatalogue({ quick }).filter((i) => i.kind === 'grid');
  const largest = grids.reduce((a, b) => (b.rows > (a?.rows ?? 0) ? b : a), null);
  const input = largest && ensureInputs(inputDir, [largest])[0];
  if (!input) return [notMeasured(GROUP, 'grid editing', 'ms', 'no grid input')];
  const group = `${GROUP} (${input.label})`;
  const results = [];
  for (let run = 0; run < runs; run++) {
    log(`grid editing: ${input.name}, run ${run + 1} of ${runs}`);
    try {
      results.push(await runOnce(input, log));
    } catch (error) {
      log(`  failed: ${String(error?.message ?? error).split('\n')[0]}`);
    }
  }
  if (results.length === 0) return [notMeasured(group, 'grid editing', 'ms', 'every run failed (see the log)')];
  const med = (pick) => median(results.map(pick).filter((v) => v !== null && v !== undefined));
  const n = results.length;
  const at = (limit) => ({ target: { limit, atMost: true }, runs: n });
  const floor = med((r) => percentile(r.floor, 95));
  const all = (kinds) => [...kinds.arrow, ...kinds.page, ...kinds.jump];
  const moves = med((r) => percentile(all(r.moves), 95));
  const staticFloor = med((r) => percentile(all(r.staticFloor), 95));
  const ratio = (a, b) => (a !== null && b ? a / b : null);
  const staticNote = `${results[0].staticTable.rows} rows × ${results[0].staticTable.columns} columns in view`;
  const kindNames = { arrow: 'arrow (Down, Right)', page: 'Page Down', jump: 'Ctrl+End / Ctrl+Home' };
  const perKind = Object.entries(kindNames).flatMap(([kind, name]) => {
    const ours = med((r) => percentile(r.moves[kind], 95));
    const base = med((r) => percentile(r.staticFloor[kind], 95));
    return [
      figure(group, `  ${name} → screen, p95`, ours, 'ms', { runs: n }),
      figure(group, `  ${name} on the static table, p95`, base, 'ms', { runs: n }),
      figure(group, `  ${name}: ours / static table`, ratio(ours, base), '×', { ...at(1.2), runs: n }),
    ];
  });
  const progress = (key) => {
    const seen = results.filter((r) => r[key].progressSeen).length;
    return `progress shown in ${seen} of ${n} runs`;
  };
  return [
    figure(group, 'cursor move → screen, p95', moves, 'ms', at(16)),
    figure(group, 'engine floor (same keys on a static table of the rows in view), p95', staticFloor, 'ms', {
      runs: n,
      note: staticNote,
    }),
    figure(group, 'cursor move p95 / static table p95', ratio(moves, staticFloor), '×', at(1.2)),
    ...perKind,
    figure(group, 'engine floor (ignored key → screen), p95', floor, 'ms', { runs: n }),
    figure(
      group,
      'engine floor (ignored key → screen), median',
      med((r) => median(r.floor)),
      'ms',
      { runs: n },
    ),
    figure(group, 'cursor move p95 / ignored key p95', ratio(moves, floor), '×', { runs: n }),
    figure(
      group,
      'insert a row → screen, median',
      med((r) => median(r.inserts)),
      'ms',
      at(50),
    ),
    figure(
      group,
      'delete a row → screen, median',
      med((r) => median(r.deletes)),
      'ms',
      at(50),
    ),
    figure(
      group,
      `paste ${PASTE_ROWS} × ${PASTE_COLUMNS} → screen`,
      med((r) => r.paste),
      'ms',
      {
        ...at(500),
        note: results.find((r) => r.pasteProblem)?.pasteProblem,
      },
    ),
    figure(
      group,
      'sort by a text column',
      med((r) => r.sortText.ms),
      'ms',
      { ...at(1500), note: progress('sortText') },
    ),
    figure(
      group,
      'sort by a number column',
      med((r) => r.sortNumbers.ms),
      'ms',
      { ...at(1500), note: progress('sortNumbers') },
    ),
    figure(
      group,
      'undo a sort → screen',
      med((r) => r.undo),
      'ms',
      at(1000),
    ),
    figure(
      group,
      'save after a sort (to the file written)',
      med((r) => r.saveMs),
      'ms',
      {
        ...at(3000),
        note: `${med((r) => r.savedBytes)} bytes`,
      },
    ),
  ];
}
