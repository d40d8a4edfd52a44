// Large documents through the real host: open to first screen, scrolling a
// grid, key press to screen, saving, and the processes' peak memory. Every
// run is a fresh app, so each peak belongs to one document.

import fs from 'node:fs';

import { AppSession, TimeoutError, withTimeout } from './lib/app_session.mjs';
import { figure } from './lib/report.mjs';
import { maximum, median, percentile } from './lib/stats.mjs';

const MIB = 1024 * 1024;
const OPEN_BUTTON = 'button[title^="Open File"]';
const SAVE_BUTTON = 'button[title^="Save"]';
const KEY_PRESSES = 50;
const KEY_GAP_MS = 40;
const KEYS_BUDGET_MS = 45000;
// Where in a grid the rows are checked against the scroll position.
const ROW_CHECK_FRACTIONS = [0, 0.25, 0.5, 0.75, 1];

// Time allowed for one step, growing with the file: the current page may take
// far longer than the targets, and a page that never finishes must not stall
// the run.
const openTimeoutMs = (bytes) => 20000 + 1200 * (bytes / MIB);
const SCROLL_BUDGET_MS = 30000;
const STEP_TIMEOUT_MS = 60000;

// ---- Scripts that run in the page ----
// Each is sent as its source text; none may use anything of this module.

/** Notes the Open click and when the opened document's first screen has been painted. */
function installOpenProbe(openButton) {
  performance.clearMarks();
  const probe = (window.__benchOpen = { clickAt: null, shownAt: null, visibleAt: null });
  document.addEventListener(
    'click',
    (event) => {
      if (probe.clickAt === null && event.target.closest && event.target.closest(openButton))
        probe.clickAt = event.timeStamp;
    },
    true,
  );
  const area = document.getElementById('editorArea');
  const hasContent = () => {
    const grid = area.querySelector('.spreadsheet');
    if (grid) return grid.querySelector('[data-r]') !== null;
    const editor = area.querySelector('.editor-content');
    return editor !== null && editor.firstChild !== null;
  };
  // Checked once a frame; the frame after the one that first has the content
  // starts only once that one was painted.
  const watch = () => {
    if (!hasContent()) return requestAnimationFrame(watch);
    probe.shownAt = performance.now();
    requestAnimationFrame(() => (probe.visibleAt = performance.now()));
  };
  requestAnimationFrame(watch);
}

function readOpenProbe() {
  const last = (name) => {
    const entries = performance.getEntriesByName(name);
    return entries.length ? entries[entries.length - 1].startTime : null;
  };
  const tab = typeof getActiveTab === 'function' ? getActiveTab() : null;
  return {
    ...window.__benchOpen,
    start: last('nolvi-open-start'),
    readEnd: last('nolvi-read-end'),
    parseEnd: last('nolvi-parse-end'),
    renderEnd: last('nolvi-render-end'),
    gridRows: tab && Array.isArray(tab.content) ? tab.content.length : null,
  };
}

/**
 * Scrolls the grid from top to bottom, one step per frame, and returns the
 * intervals between animation frames: a frame that takes longer than the
 * display's period shows as a longer interval. On the static copy of the
 * floor (showStaticGridScrollFloor), each step first places its rows.
 */
function scrollGrid(maxFrames, budgetMs) {
  return new Promise((resolve) => {
    const box = document.querySelector('.spreadsheet');
    if (!box) return resolve({ error: 'no grid container (.spreadsheet)' });
    const floor = window.__benchScrollFloor;
    window.__benchScrollFloor = null;
    const maxTop = box.scrollHeight - box.clientHeight;
    const step = Math.max(box.clientHeight, Math.ceil(maxTop / maxFrames));
    const intervals = [];
    box.scrollTop = 0;
    let last = null;
    const began = performance.now();
    const frame = (time) => {
      if (last !== null) intervals.push(time - last);
      last = time;
      const atEnd = box.scrollTop >= maxTop - 1;
      if (atEnd || performance.now() - began > budgetMs) {
        floor?.restore();
        resolve({ intervals, step, maxTop, reachedTop: box.scrollTop, atEnd });
        return;
      }
      const top = Math.min(maxTop, box.scrollTop + step);
      floor?.place(top, intervals.length + 1);
      box.scrollTop = top;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(() => requestAnimationFrame(frame));
  });
}

/**
 * The engine's floor for the same scroll: in the grid's place a static copy of it holding just
 * the rows in view between its two spacers, with no listener of ours. Scrolled by scrollGrid with
 * the same step per frame, each frame does only what any windowed table must: the top spacer
 * grows by the scroll so the rows stay in view, and the rows take the texts of another page of
 * rows, read from the grid beforehand, so no code of the page runs while frames are timed.
 */
function showStaticGridScrollFloor() {
  const grid = document.querySelector('.spreadsheet');
  if (!grid) return 'no grid container (.spreadsheet)';
  const box = grid.getBoundingClientRect();
  const headerBottom = grid.querySelector('thead').getBoundingClientRect().bottom;
  const copy = grid.cloneNode(true);
  const body = copy.querySelector('tbody');
  const [topSpacer, bottomSpacer] = body.querySelectorAll('.grid-spacer');
  if (!topSpacer || !bottomSpacer) return 'the grid is not windowed';
  const originals = Array.from(grid.querySelector('tbody').rows);
  const kept = [];
  Array.from(body.rows).forEach((tr, i) => {
    if (tr.classList.contains('grid-spacer')) return;
    const rect = originals[i].getBoundingClientRect();
    if (rect.bottom > headerBottom && rect.top < box.bottom) kept.push(tr);
    else tr.remove();
  });
  for (const cell of copy.querySelectorAll('.cursor, .current, .selected, .in-range')) {
    cell.classList.remove('cursor', 'current', 'selected', 'in-range');
  }
  const content = getActiveTab().content;
  const total = content.length;
  const columns = kept[0].cells.length - 1;
  const PAGES = 16;
  const pages = [];
  for (let p = 0; p < PAGES; p++) {
    const from = Math.floor(((total - kept.length) * p) / PAGES);
    pages.push(
      kept.map((_, i) => [
        String(from + i + 1),
        ...gridRowAt(content, from + i)
          .slice(0, columns)
          .map((cell) => shownCellText(gridCellText(cell))),
      ]),
    );
  }
  const rowsHeight = kept.reduce((sum, tr) => sum + tr.getBoundingClientRect().height, 0);
  const height = grid.scrollHeight;
  grid.replaceWith(copy);
  const place = (top, frame) => {
    const page = frame % PAGES;
    topSpacer.firstChild.style.height = top + 'px';
    bottomSpacer.firstChild.style.height = Math.max(0, height - top - rowsHeight - headerBottom + box.top) + 'px';
    kept.forEach((tr, i) => {
      const texts = pages[page][i];
      for (let c = 0; c < texts.length; c++) {
        const cell = tr.cells[c];
        // The cheapest change the engine offers: a text node's data, as a table that
        // reuses its cells would write it.
        if (cell.childNodes.length === 1 && cell.firstChild.nodeType === Node.TEXT_NODE)
          cell.firstChild.data = texts[c];
        else cell.textContent = texts[c];
      }
    });
  };
  place(0, 0);
  window.__benchScrollFloor = { place, restore: () => copy.replaceWith(grid) };
  return null;
}

/**
 * The engine's floor for typing into a cell: in the grid's place a static copy of it holding just
 * the rows in view, with no listener of ours, where the cell the keys went to is a plain editable
 * cell marked for a real click.
 */
function showStaticGridKeyFloor() {
  const grid = document.querySelector('.spreadsheet');
  const target = grid?.querySelector('[data-bench-target]');
  if (!target) return 'no grid cell was typed into';
  const box = grid.getBoundingClientRect();
  const headerBottom = grid.querySelector('thead').getBoundingClientRect().bottom;
  const copy = grid.cloneNode(true);
  const originals = Array.from(grid.querySelector('tbody').rows);
  Array.from(copy.querySelector('tbody').rows).forEach((tr, i) => {
    if (tr.classList.contains('grid-spacer')) return;
    const rect = originals[i].getBoundingClientRect();
    if (rect.bottom <= headerBottom || rect.top >= box.bottom) tr.remove();
  });
  for (const cell of copy.querySelectorAll('[contenteditable], .editing, .cursor, .current')) {
    cell.removeAttribute('contenteditable');
    cell.classList.remove('editing', 'cursor', 'current');
  }
  const cell = copy.querySelector('[data-bench-target]');
  cell.contentEditable = 'true';
  const scrollTop = grid.scrollTop;
  grid.replaceWith(copy);
  copy.scrollTop = scrollTop;
  return null;
}

/** The row numbers shown at the top and bottom of the grid at fractions of its scroll range. */
async function readVisibleRows(fractions) {
  const box = document.querySelector('.spreadsheet');
  const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const rect = box.getBoundingClientRect();
  const header = box.querySelector('th');
  const headerHeight = header ? header.getBoundingClientRect().height : 0;
  // GTK's overlay scroll bar takes the hits of about 21 pixels at the bottom
  // edge: step up from there until a row answers.
  const rowAt = (y, stepUp = 0) => {
    for (let i = 0; i < (stepUp ? 12 : 1); i++, y -= stepUp) {
      const element = document.elementFromPoint(rect.left + 8, y);
      const cell = element?.closest('.row-header') ?? element?.closest('tr')?.querySelector('.row-header');
      const number = cell ? parseInt(cell.textContent, 10) : NaN;
      if (Number.isFinite(number)) return number;
    }
    return null;
  };
  const out = [];
  for (const fraction of fractions) {
    box.scrollTop = fraction * (box.scrollHeight - box.clientHeight);
    await twoFrames();
    out.push({
      fraction,
      top: rowAt(rect.top + headerHeight + 14),
      bottom: rowAt(rect.top + box.clientHeight - 16, 4),
    });
  }
  return out;
}

/**
 * Marks an element in the middle of the shown document for a real click: a
 * grid cell half-way down, or the text at the centre of the editor after
 * scrolling it half-way.
 */
async function markKeyTarget() {
  const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const scroller = document.querySelector('.spreadsheet') ?? document.querySelector('.editor-content');
  if (!scroller) return 'no grid or editor';
  scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
  await twoFrames();
  const rect = scroller.getBoundingClientRect();
  let target = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
  if (scroller.classList.contains('spreadsheet')) target = target?.closest('[data-r]');
  if (!target) return 'nothing editable at the centre';
  document.querySelectorAll('[data-bench-target]').forEach((e) => e.removeAttribute('data-bench-target'));
  target.setAttribute('data-bench-target', '');
  return null;
}

/**
 * Times key press → next frame after the page handled it (and one frame more,
 * as an upper bound). A key that edits fires an input event while it is
 * handled; one that does not (a grid's first typed character starts the cell's
 * editing, a cursor key moves) is timed from the end of its handling.
 */
function installKeyProbe() {
  const probe = (window.__benchKeys = { pendingDown: null, samples: [] });
  const sample = (down) =>
    requestAnimationFrame(() => {
      const next = performance.now();
      requestAnimationFrame(() => probe.samples.push({ next: next - down, upper: performance.now() - down }));
    });
  document.addEventListener(
    'keydown',
    (event) => {
      const down = event.timeStamp;
      probe.pendingDown = down;
      setTimeout(() => {
        if (probe.pendingDown !== down) return;
        probe.pendingDown = null;
        sample(down);
      }, 0);
    },
    true,
  );
  document.addEventListener(
    'input',
    () => {
      const down = probe.pendingDown;
      if (down === null) return;
      probe.pendingDown = null;
      sample(down);
    },
    true,
  );
}

/**
 * Resolves once the large document in the editor is shown whole, or with the
 * blocks still held. A document edited in a window of its blocks is whole
 * from the start: its held blocks are reached by scrolling, not waited for.
 */
async function waitForWholeDocument(timeoutMs) {
  const until = performance.now() + timeoutMs;
  while (typeof heldBlocks !== 'undefined' && liveEditor && heldBlocks.has(liveEditor)) {
    if (performance.now() > until) return heldBlocks.get(liveEditor).levels.length;
    await new Promise((r) => setTimeout(r, 100));
  }
  return 0;
}

/**
 * The engine's floor for keys in a document: the editor gives way to a plain
 * editable element in the same place, with the same style, holding copies of
 * only the blocks in view, and none of the editor's listeners or observers.
 */
function showFloorDocument() {
  const editor = document.querySelector('.editor-content');
  if (!editor) return 'no editor';
  const view = editor.getBoundingClientRect();
  const inView = Array.from(editor.children).filter((block) => {
    const box = block.getBoundingClientRect();
    return box.bottom > view.top && box.top < view.bottom;
  });
  if (inView.length === 0) return 'no block in view';
  const floor = document.createElement('div');
  floor.className = editor.className;
  floor.contentEditable = 'true';
  floor.append(...inView.map((block) => block.cloneNode(true)));
  editor.replaceWith(floor);
  return null;
}

function installSaveProbe(saveButton) {
  const probe = (window.__benchSave = { clickAt: null, handedAt: null });
  document.addEventListener(
    'click',
    (event) => {
      if (!event.target.closest) return;
      if (probe.clickAt === null && event.target.closest(saveButton)) probe.clickAt = event.timeStamp;
      if (probe.handedAt === null && event.target.closest('a[download]')) probe.handedAt = performance.now();
    },
    true,
  );
}

// ---- Measuring one document in one app ----

function firstLine(error) {
  return String(error?.message ?? error).split('\n')[0];
}

export async function measureOpen(session, input, timeoutMs = openTimeoutMs(input.bytes)) {
  await session.js(installOpenProbe, [OPEN_BUTTON]);
  session.app.chooseFile(input.path);
  await session.click(OPEN_BUTTON);
  await session.waitFor(() => window.__benchOpen.visibleAt !== null, timeoutMs, `opening ${input.name}`);
  const probe = await session.js(readOpenProbe);
  const span = (from, to) => (from !== null && to !== null ? to - from : null);
  return {
    wallMs: span(probe.clickAt, probe.visibleAt),
    chooserMs: span(probe.clickAt, probe.start),
    readMs: span(probe.start, probe.readEnd),
    parseMs: span(probe.readEnd, probe.parseEnd),
    renderMs: span(probe.parseEnd, probe.renderEnd),
    paintMs: span(probe.renderEnd, probe.visibleAt),
    marks: probe.start !== null,
    gridRows: probe.gridRows,
  };
}

/** Compares the rows shown with where the scroll position says they should be; null when right. */
export function rowMismatch(readings, totalRows) {
  const last = readings.find((r) => r.fraction === 1)?.bottom ?? null;
  const total = totalRows ?? last;
  if (readings.some((r) => r.top === null)) return 'no row number found at the top of the grid';
  if (readings[0].top !== 1) return `top of grid shows row ${readings[0].top}`;
  if (total === null || last !== total) return `bottom of grid shows row ${last}, expected ${total}`;
  const visible = readings[0].bottom !== null ? readings[0].bottom - readings[0].top : 0;
  const tolerance = Math.max(3, total / 100);
  for (const r of readings) {
    const expected = 1 + r.fraction * (total - visible - 1);
    if (Math.abs(r.top - expected) > tolerance)
      return `at ${r.fraction * 100}% row ${r.top} shows, expected about ${Math.round(expected)}`;
  }
  return null;
}

async function measureScroll(session, maxFrames, gridRows) {
  const result = await session.js(scrollGrid, [maxFrames, SCROLL_BUDGET_MS], SCROLL_BUDGET_MS + STEP_TIMEOUT_MS);
  if (result.error) throw new Error(result.error);
  const readings = await session.js(readVisibleRows, [ROW_CHECK_FRACTIONS], STEP_TIMEOUT_MS);
  return {
    p50: percentile(result.intervals, 50),
    p95: percentile(result.intervals, 95),
    worst: maximum(result.intervals),
    frames: result.intervals.length,
    complete: result.atEnd,
    reachedPercent: result.maxTop > 0 ? (100 * result.reachedTop) / result.maxTop : 100,
    rowProblem: rowMismatch(readings, gridRows),
  };
}

async function measureScrollFloor(session, maxFrames) {
  const problem = await session.js(showStaticGridScrollFloor);
  if (problem) throw new Error(problem);
  const result = await session.js(scrollGrid, [maxFrames, SCROLL_BUDGET_MS], SCROLL_BUDGET_MS + STEP_TIMEOUT_MS);
  if (result.error) throw new Error(result.error);
  return {
    p50: percentile(result.intervals, 50),
    p95: percentile(result.intervals, 95),
    frames: result.intervals.length,
  };
}

/** Clicks in the middle of the shown document and starts timing the keys that follow. */
export async function prepareKeys(session) {
  const problem = await session.js(markKeyTarget, [], STEP_TIMEOUT_MS);
  if (problem) throw new Error(problem);
  await session.click('[data-bench-target]', STEP_TIMEOUT_MS);
  await session.js(installKeyProbe);
}

/**
 * Presses `presses` keys one at a time, each sent once the last has reached
 * the screen (keys queued behind a slow one would add its time to their
 * own), and returns their samples: { next, upper } in ms. A series that
 * passes `budgetMs` ends early.
 */
export async function pressKeys(session, presses, budgetMs = KEYS_BUDGET_MS) {
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  const before = await session.js(() => window.__benchKeys.samples.length);
  const began = Date.now();
  let samples = [];
  for (let i = 0; i < presses && Date.now() - began < budgetMs; i++) {
    const key = letters[(before + i) % letters.length];
    await withTimeout(session.app.driver.actions().keyDown(key).keyUp(key).perform(), STEP_TIMEOUT_MS, 'a key press');
    try {
      samples = await session.waitFor(
        (count) => window.__benchKeys.samples.length >= count && window.__benchKeys.samples,
        STEP_TIMEOUT_MS,
        'the key press on screen',
        [before + i + 1],
      );
    } catch (error) {
      if (error instanceof TimeoutError && i > 0) break; // a key that changed nothing ends the series
      throw error;
    }
    await new Promise((r) => setTimeout(r, KEY_GAP_MS));
  }
  return samples.slice(before);
}

/** p95 and worst of key samples, of the next frame and of one frame more. */
export function keyFigures(samples) {
  return {
    p95: percentile(
      samples.map((s) => s.next),
      95,
    ),
    upperP95: percentile(
      samples.map((s) => s.upper),
      95,
    ),
    worst: maximum(samples.map((s) => s.next)),
    count: samples.length,
  };
}

async function measureKeys(session) {
  await prepareKeys(session);
  const samples = await pressKeys(session, KEY_PRESSES);
  if (samples.length === 0) throw new Error('no key press reached the document');
  return keyFigures(samples);
}

// Keys once every block of a large document is shown: the editor then lays out the whole
// document, where the keys above may have met a part of it.
async function measureKeysShown(session, input) {
  const held = await session.js(waitForWholeDocument, [openTimeoutMs(input.bytes)], openTimeoutMs(input.bytes) + 5000);
  if (held) throw new Error(`blocks still held after ${Math.round(openTimeoutMs(input.bytes) / 1000)} s`);
  await new Promise((r) => setTimeout(r, 1000));
  return measureKeys(session);
}

// The floors are the engine's alone: drafts still being written would weigh on them.
const draftsWritten = (session) => session.js(() => flushDrafts(), [], STEP_TIMEOUT_MS);

async function measureGridKeyFloor(session) {
  await draftsWritten(session);
  const problem = await session.js(showStaticGridKeyFloor);
  if (problem) throw new Error(problem);
  await session.click('[data-bench-target]', STEP_TIMEOUT_MS);
  await session.js(installKeyProbe);
  const samples = await pressKeys(session, KEY_PRESSES);
  if (samples.length === 0) throw new Error('no key press reached the static cell');
  return keyFigures(samples);
}

async function measureKeyFloor(session) {
  await draftsWritten(session);
  const problem = await session.js(showFloorDocument);
  if (problem) throw new Error(problem);
  return measureKeys(session);
}

async function measureSave(session, input) {
  await session.js(installSaveProbe, [SAVE_BUTTON]);
  session.app.clearEvents();
  const clickedAt = Date.now();
  await session.click(SAVE_BUTTON, openTimeoutMs(input.bytes));
  const event = await waitForDownload(session.app, openTimeoutMs(input.bytes));
  const wallMs = Date.now() - clickedAt;
  if (event.event === 'download-failed') throw new Error(`download failed: ${event.reason}`);
  const probe = await session.js(() => window.__benchSave);
  return {
    handoverMs: probe.handedAt !== null && probe.clickAt !== null ? probe.handedAt - probe.clickAt : null,
    wallMs,
    savedBytes: fs.statSync(event.path).size,
  };
}

async function waitForDownload(app, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const event = app.readEvents().find((e) => e.event === 'download-finished' || e.event === 'download-failed');
    if (event) return event;
    if (Date.now() > deadline) throw new TimeoutError(`no download within ${Math.round(timeoutMs / 1000)} s`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/**
 * One run of one document in a fresh app. Each step that fails or times out
 * is recorded with its reason; a timeout ends the run, since the page is then
 * busy or hung.
 */
async function runDocument(input, { maxFrames, log }) {
  const run = { errors: {} };
  let session;
  try {
    // Drafts an earlier run left would be offered, and kept on disk.
    session = await AppSession.open({ emptyStorage: true });
  } catch (error) {
    run.errors.open = `app did not start: ${firstLine(error)}`;
    return run;
  }
  const steps = [
    ['open', () => measureOpen(session, input)],
    ...(input.kind === 'grid'
      ? [
          ['scroll', () => measureScroll(session, maxFrames, run.open?.gridRows)],
          ['scrollFloor', () => measureScrollFloor(session, maxFrames)],
        ]
      : []),
    ['keys', () => measureKeys(session)],
    ...(input.kind === 'grid'
      ? [
          ['save', () => measureSave(session, input)],
          ['keyFloor', () => measureGridKeyFloor(session)],
        ]
      : [
          ['keysShown', () => measureKeysShown(session, input)],
          ['keyFloor', () => measureKeyFloor(session)],
        ]),
  ];
  try {
    for (const [name, step] of steps) {
      try {
        run[name] = await step();
        // Where the peak grew: the web process's peak after each step.
        const { webMiB } = session.peakMemory();
        log(`${input.name} ${name}: ${JSON.stringify(run[name])}; web peak so far ${webMiB} MiB`);
      } catch (error) {
        run.errors[name] = session.abortReason ?? firstLine(error);
        log(`${input.name} ${name} failed: ${run.errors[name]}`);
        if (error instanceof TimeoutError || session.abortReason || name === 'open') {
          run.timedOut = error instanceof TimeoutError || session.abortReason !== null;
          break;
        }
      }
    }
    run.memory = session.peakMemory();
    run.abortReason = session.abortReason;
  } finally {
    await session.close();
  }
  return run;
}

// ---- Figures ----

function collect(runs, step, key) {
  return runs.map((r) => r[step]?.[key]).filter((v) => v !== null && v !== undefined);
}

function stepNote(runs, step) {
  return runs.map((r) => r.errors[step]).find(Boolean) ?? '';
}

function documentFigures(input, runs, { largestGrid, textTargets }) {
  const group = `${input.label} (${(input.bytes / MIB).toFixed(1)} MiB)`;
  const figures = [];
  const add = (name, step, key, unit, options = {}) => {
    const values = collect(runs, step, key);
    const opened = runs.some((r) => r.open);
    const note = values.length
      ? (options.note ?? '')
      : stepNote(runs, step) || options.missing || (opened ? 'not measured' : 'the document never opened');
    figures.push(figure(group, name, median(values), unit, { ...options, note, runs: values.length || undefined }));
  };
  // The p95 of a step over that of its floor, run by run, with the floor target where it is asked.
  const addFloorRatio = (name, step, floorStep, withTarget) => {
    const ratios = runs.filter((r) => r[step] && r[floorStep]?.p95).map((r) => r[step].p95 / r[floorStep].p95);
    figures.push(
      figure(group, name, median(ratios), '×', {
        target: withTarget ? { limit: 1.2, atMost: true } : undefined,
        runs: ratios.length || undefined,
      }),
    );
  };
  // One 60 Hz frame. WebKit's frame clock reads in whole milliseconds, so
  // frames that keep pace measure 16 or 17 ms.
  const frameTarget = { limit: 17, atMost: true };
  const keyTarget = largestGrid || textTargets ? { limit: 16, atMost: true } : undefined;
  const opened = collect(runs, 'open', 'marks').some(Boolean);
  add('open → first screen (wall)', 'open', 'wallMs', 'ms', {
    target: input.kind === 'grid' && largestGrid ? { limit: 3000, atMost: true } : undefined,
  });
  const splitNote = { missing: opened ? undefined : 'page sets no nolvi-open-* marks' };
  add('  click → file handed in', 'open', 'chooserMs', 'ms', splitNote);
  add('  page: read', 'open', 'readMs', 'ms', splitNote);
  add('  page: parse', 'open', 'parseMs', 'ms', splitNote);
  add('  page: first render', 'open', 'renderMs', 'ms', splitNote);
  add('  layout and paint', 'open', 'paintMs', 'ms', splitNote);
  if (input.kind === 'grid') {
    const scrolls = runs.map((r) => r.scroll).filter(Boolean);
    const coverage = scrolls.length
      ? `${median(scrolls.map((s) => s.frames))} frames` +
        (scrolls.every((s) => s.complete)
          ? ''
          : `, stopped at ${Math.round(median(scrolls.map((s) => s.reachedPercent)))}%`)
      : '';
    const rowNote = scrolls.map((s) => s.rowProblem).find(Boolean);
    add('scroll frame interval p50', 'scroll', 'p50', 'ms', { note: coverage });
    add('scroll frame interval p95', 'scroll', 'p95', 'ms', {
      target: largestGrid ? frameTarget : undefined,
      note: scrolls.length
        ? `${rowNote ? `rows wrong: ${rowNote}` : 'rows shown match position'}; 16 ms asked, frame clock reads whole ms`
        : undefined,
    });
    add('scroll frame interval worst', 'scroll', 'worst', 'ms');
    add('engine floor: the same scroll of a static table of the rows in view, p95', 'scrollFloor', 'p95', 'ms');
    addFloorRatio('scroll p95 / static table p95', 'scroll', 'scrollFloor', largestGrid);
  }
  const keyCounts = collect(runs, 'keys', 'count');
  const fewKeys = keyCounts.length && Math.min(...keyCounts) < KEY_PRESSES;
  add('key → screen p95 (next frame)', 'keys', 'p95', 'ms', {
    target: keyTarget,
    note: fewKeys ? `only ${Math.min(...keyCounts)} keys within ${KEYS_BUDGET_MS / 1000} s` : '',
  });
  add('key → screen p95 (one frame more)', 'keys', 'upperP95', 'ms');
  if (input.kind === 'grid') {
    add('engine floor: the same keys in a static table of the rows in view, p95', 'keyFloor', 'p95', 'ms');
    addFloorRatio('key p95 / static table p95', 'keys', 'keyFloor', largestGrid);
  } else {
    add('key → screen p95, whole document shown', 'keysShown', 'p95', 'ms', { target: keyTarget });
    add('engine floor: the blocks in view alone, p95', 'keyFloor', 'p95', 'ms');
    addFloorRatio('whole document shown / floor, p95', 'keysShown', 'keyFloor', true);
  }
  if (input.kind === 'grid') {
    add('save: click → bytes handed over', 'save', 'handoverMs', 'ms', {
      target: largestGrid ? { limit: 3000, atMost: true } : undefined,
    });
    add('save: click → file written', 'save', 'wallMs', 'ms');
  }
  const memoryValues = (key) => runs.map((r) => r.memory?.[key]).filter(Number.isFinite);
  const web = median(memoryValues('webMiB'));
  const fileMiB = input.bytes / MIB;
  const memoryNote = runs.some((r) => r.abortReason) ? 'a run was ended at the memory limit: a floor' : '';
  figures.push(
    figure(group, 'peak memory, web process', web, 'MiB', {
      runs: memoryValues('webMiB').length || undefined,
      note: memoryNote,
    }),
  );
  figures.push(figure(group, 'peak memory, UI process', median(memoryValues('uiMiB')), 'MiB'));
  if (input.kind === 'grid' && largestGrid) {
    figures.push(
      figure(group, 'peak web memory / file size', web === null ? null : web / fileMiB, '×', {
        target: { limit: 6, atMost: true },
        note: 'stretch ≤ 3×',
      }),
    );
  }
  return figures;
}

/**
 * @param {object} options
 * @param {object[]} options.inputs the catalogue with paths and sizes
 * @param {number} options.runs fresh-app runs per document
 * @param {number} options.maxFrames most frames to scroll a grid top to bottom in
 */
export async function measureDocuments({ inputs, runs, maxFrames, log }) {
  const grids = inputs.filter((i) => i.kind === 'grid');
  const largest = grids.reduce((a, b) => (b.bytes > (a?.bytes ?? 0) ? b : a), null);
  const results = new Map(inputs.map((i) => [i.name, []]));
  const gaveUp = new Set();
  for (let round = 0; round < runs; round++) {
    for (const input of inputs) {
      if (gaveUp.has(input.name)) continue;
      log(`${input.name}: run ${round + 1} of ${runs}`);
      const run = await runDocument(input, { maxFrames, log });
      results.get(input.name).push(run);
      // A document that timed out will time out again: its other runs would only cost time.
      if (run.timedOut || run.errors.open) gaveUp.add(input.name);
    }
  }
  return inputs.flatMap((input) =>
    documentFigures(input, results.get(input.name), {
      largestGrid: input === largest,
      textTargets: input.kind === 'text' && !input.name.startsWith('notes'),
    }),
  );
}
