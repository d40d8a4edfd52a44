// Hostile files: each is opened in a fresh app, and the page's longest stall while it opens (the
// longest gap between animation frames, from the Open click until a second after the tab or the
// refusal) is set beside the engine's floor, the longest gap of the same page idle for a second
// just before. Peak memory of the web process says whether the open ran away.

import fs from 'node:fs';
import path from 'node:path';

import { AppSession, TimeoutError, waitForDownload } from './lib/app_session.mjs';
import { CSV_SEED, RICH_TEXT_SEED, TEXT_SEED, makeCsv, makeRichText, makeText } from './lib/inputs.mjs';
import { residentMemory } from './lib/processes.mjs';
import { figure } from './lib/report.mjs';

const MIB = 1024 * 1024;
const OPEN_BUTTON = 'button[title^="Open File"]';
const IDLE_MS = 1000;
const AFTER_MS = 1000;
const openTimeoutMs = (bytes) => 30000 + 1500 * (bytes / MIB);
const STALL_TARGET = { limit: 100, atMost: true };

// ---- Files ----
// Written in pieces, so that a 300 MB file never sits in this process whole.

function writeInPieces(file, pieces) {
  const fd = fs.openSync(file, 'w');
  try {
    for (const piece of pieces) fs.writeSync(fd, piece);
  } finally {
    fs.closeSync(fd);
  }
}

function writeWith(file, write) {
  const fd = fs.openSync(file, 'w');
  try {
    write(fd);
  } finally {
    fs.closeSync(fd);
  }
}

function* repeated(piece, bytes) {
  const block = piece.repeat(Math.max(1, Math.floor(MIB / piece.length)));
  for (let written = 0; written < bytes; written += block.length) yield block;
}

function* paragraphs(count) {
  yield '{"format":"nlx","version":"1.0","type":"doc","name":"paragraphs.nlx","content":"';
  let block = [];
  for (let i = 0; i < count; i++) {
    block.push(`<p>paragraph ${i} of many</p>`);
    if (block.length === 50000) {
      yield block.join('');
      block = [];
    }
  }
  yield block.join('') + '"}';
}

function* textLines(bytes) {
  const line = 'The quick brown fox jumps over the lazy dog, and the page keeps answering.\n';
  yield* repeated(line, bytes);
}

/** The hostile files: what each is and how to make it, smaller in quick mode. */
export function hostileCatalogue({ quick }) {
  const scale = quick ? 0.1 : 1;
  const mb = (n) => Math.round(n * scale * MIB);
  return [
    { name: 'one-line.csv', label: `CSV of one ${mb(50) / MIB} MiB line`, make: () => repeated('12345678,', mb(50)) },
    {
      name: 'one-cell.csv',
      label: `CSV whose one cell is ${mb(50) / MIB} MiB`,
      make: function* () {
        yield 'name,value\nbig,"';
        yield* repeated('cell text, with "" quotes\n', mb(50));
        yield '"\n';
      },
    },
    {
      name: 'paragraphs.nlx',
      label: `.nlx of ${5 * scale} million paragraphs`,
      make: () => paragraphs(Math.round(5000000 * scale)),
    },
    { name: 'big.txt', label: `text file of ${mb(300) / MIB} MiB`, make: () => textLines(mb(300)) },
    {
      name: 'unclosed.csv',
      label: `CSV of ${mb(20) / MIB} MiB, a quote never closed`,
      make: function* () {
        yield 'a,b\n1,"open\n';
        yield* repeated('3,4\n', mb(20));
      },
    },
    { name: 'deep.nlx', label: '.nlx nested 100,000 lists deep', make: () => ['['.repeat(100000), ']'.repeat(100000)] },
    // The documents section's grid, and five times it: the cost of a large grid per byte, and
    // a grid that must still open, scroll, take an edit and save.
    ...[1000000, 5000000].map((rows) => ({
      name: `rows-${rows * scale}.csv`,
      label: `CSV of ${(rows * scale).toLocaleString('en')} rows (the benchmark's grid)`,
      grid: true,
      write: (fd) => makeCsv(rows * scale, CSV_SEED, (piece) => fs.writeSync(fd, piece)),
    })),
    // The documents section's large documents, made the same way: they open without a stall too.
    {
      name: 'report.html',
      label: `the documents section's rich-text document of ${mb(2) / MIB} MiB`,
      make: () => [makeRichText(mb(2), RICH_TEXT_SEED)],
    },
    {
      name: 'text.txt',
      label: `the documents section's text of ${mb(20) / MIB} MiB`,
      make: () => [makeText(mb(20), TEXT_SEED)],
    },
    { name: 'program.txt', label: 'a program renamed .txt', make: () => [fs.readFileSync('/usr/bin/true')] },
    {
      name: 'utf16.txt',
      label: `UTF-16 text of ${mb(20) / MIB} MiB without a mark`,
      make: function* () {
        for (const piece of textLines(mb(20) / 2)) yield Buffer.from(piece, 'utf16le');
      },
    },
  ];
}

function ensureHostileInputs(dir, catalogue) {
  fs.mkdirSync(dir, { recursive: true });
  return catalogue.map((input) => {
    const file = path.join(dir, input.name);
    const stamp = `${file}.made`;
    // A label changes with the size: a file made for the other mode is made again.
    if (!fs.existsSync(stamp) || fs.readFileSync(stamp, 'utf8') !== input.label) {
      if (input.write) writeWith(file, input.write);
      else writeInPieces(file, input.make());
      fs.writeFileSync(stamp, input.label);
    }
    return { ...input, path: file, bytes: fs.statSync(file).size };
  });
}

// ---- Scripts that run in the page ----

/** The longest gap between animation frames over `ms` with nothing asked of the page. */
function idleFloor(ms) {
  return new Promise((resolve) => {
    let last = null;
    let longest = 0;
    const began = performance.now();
    const frame = (time) => {
      if (last !== null) longest = Math.max(longest, time - last);
      last = time;
      if (time - began < ms) requestAnimationFrame(frame);
      else resolve(longest);
    };
    requestAnimationFrame(frame);
  });
}

/**
 * Watches frames from the Open click on, and how the open ends: a new tab, or a refusal. A
 * script's message box would hold the page (and its frames) while shown, so its words are noted
 * and it is not shown; a refusal in the page's own dialog is read from the dialog.
 */
function installStallProbe(openButton) {
  const probe = (window.__benchStall = { clickAt: null, endedAt: null, outcome: null, longest: 0, longestAt: null });
  const tabsBefore = tabs.length;
  window.alert = (message) => {
    probe.outcome ??= `refused: ${message}`;
    probe.endedAt ??= performance.now();
  };
  document.addEventListener(
    'click',
    (event) => {
      if (probe.clickAt === null && event.target.closest && event.target.closest(openButton))
        probe.clickAt = event.timeStamp;
    },
    true,
  );
  let last = null;
  const frame = (time) => {
    if (probe.clickAt !== null && last !== null && time - last > probe.longest) {
      probe.longest = time - last;
      probe.longestAt = time - probe.clickAt;
    }
    last = time;
    // A refusal shown in the page's own dialog, where the page has one, holds no frame.
    const refusal = document.querySelector('.page-dialog .dialog-message');
    if (probe.outcome === null && refusal) {
      probe.outcome = `refused: ${refusal.textContent}`;
      probe.endedAt = time;
    }
    if (probe.outcome === null && tabs.length > tabsBefore) {
      probe.outcome = 'opened';
      probe.endedAt = time;
      probe.notice = document.getElementById('statusNotice')?.textContent ?? '';
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

/** Scrolls the grid to its end; gives the number of the last row shown and the grid's length. */
async function scrollGridToEnd() {
  const box = document.querySelector('.spreadsheet');
  box.scrollTop = box.scrollHeight;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const numbers = Array.from(box.querySelectorAll('.row-header'), (cell) => parseInt(cell.textContent, 10));
  return { lastShown: Math.max(...numbers.filter(Number.isFinite)), rows: getActiveTab().content.length };
}

/** Puts the grid's cursor on a cell, as a click would; gives the cell's text and its bytes in the file. */
function focusGridCell(row, col) {
  const state = gridStates.get(getActiveTab());
  state.selection = { row, col, anchorRow: row, anchorCol: col };
  document.querySelector('.spreadsheet').focus();
  scrollGridCursorIntoView();
  paintGridSelection();
  const text = gridRowAt(getActiveTab().content, row)[col];
  return { text, fileBytes: new TextEncoder().encode(csvField(text, ',')).length };
}

/**
 * What a large grid does once open: it scrolls to its last row, takes an edit typed into a cell
 * half-way down, and saves; the saved file must be the file with that one cell changed.
 */
async function useOpenedGrid(session, input, run) {
  const stepMs = openTimeoutMs(input.bytes);
  const opened = residentMemory(session.webPid());
  run.openedMiB = opened.currentMiB;
  run.openPeakMiB = opened.peakMiB;
  const end = await session.js(scrollGridToEnd, [], stepMs);
  run.scrolled = end.lastShown === end.rows ? 'last row shown' : `row ${end.lastShown} of ${end.rows} shown at the end`;
  const row = Math.floor(end.rows / 2);
  const before = await session.js(focusGridCell, [row, 6]);
  await session.app.press('x');
  await session.app.press('enter');
  const after = await session.js((r) => gridRowAt(getActiveTab().content, r)[6], [row]);
  run.edited = after === 'x' ? 'edit kept' : `the cell reads ${JSON.stringify(after)}`;
  session.app.clearEvents();
  const saveStart = Date.now();
  await session.js(() => {
    saveFile();
  });
  const saved = await waitForDownload(session.app, stepMs);
  run.saveMs = Date.now() - saveStart;
  const expected = input.bytes - before.fileBytes + 1;
  const bytes = saved.path ? fs.statSync(saved.path).size : null;
  run.saved = bytes === expected ? `${bytes} bytes, as expected` : `${bytes} bytes, expected ${expected}`;
}

function firstLine(error) {
  return String(error?.message ?? error).split('\n')[0];
}

async function runHostile(input, log) {
  const run = {};
  const session = await AppSession.open({ emptyStorage: true });
  try {
    run.floorMs = await session.js(idleFloor, [IDLE_MS]);
    const web = session.webPid();
    run.emptyMiB = web ? residentMemory(web).currentMiB : null;
    await session.js(installStallProbe, [OPEN_BUTTON]);
    session.app.chooseFile(input.path);
    await session.click(OPEN_BUTTON);
    const timeoutMs = openTimeoutMs(input.bytes);
    await session.waitFor(
      (afterMs) => window.__benchStall.endedAt !== null && performance.now() - window.__benchStall.endedAt > afterMs,
      timeoutMs,
      `opening ${input.name}`,
      [AFTER_MS],
    );
    const probe = await session.js(() => {
      const last = (name) => performance.getEntriesByName(name).at(-1)?.startTime ?? null;
      const marks = ['nolvi-open-start', 'nolvi-read-end', 'nolvi-parse-end', 'nolvi-render-end'].map(last);
      return { ...window.__benchStall, marks };
    });
    // The page's phases, each from the one before: read, decode and parse, first render.
    const [start, ...ends] = probe.marks;
    run.phasesMs = ends.map((end, i) =>
      end !== null && (i === 0 ? start : ends[i - 1]) !== null
        ? Math.round(end - (i === 0 ? start : ends[i - 1]))
        : null,
    );
    Object.assign(run, {
      stallMs: probe.longest,
      stallAtMs: probe.longestAt,
      openMs: probe.endedAt - probe.clickAt,
      outcome: probe.outcome,
      notice: probe.notice,
    });
    if (input.grid && probe.outcome === 'opened') await useOpenedGrid(session, input, run);
  } catch (error) {
    run.error = session.abortReason ?? firstLine(error);
    run.timedOut = error instanceof TimeoutError;
    if (run.timedOut) await session.kill(run.error);
  } finally {
    run.memory = session.peakMemory();
    await session.close();
  }
  log(`${input.name}: ${JSON.stringify(run)}`);
  return run;
}

function growth(run, input) {
  if (!run.memory?.webMiB || !run.emptyMiB) return null;
  return (run.memory.webMiB - run.emptyMiB) / (input.bytes / MIB);
}

function hostileFigures(input, run) {
  const perByte = (mib) => ((mib - run.emptyMiB) / (input.bytes / MIB)).toFixed(2);
  const group = `hostile: ${input.label} (${(input.bytes / MIB).toFixed(1)} MiB)`;
  if (run.error) {
    return [
      figure(group, 'longest stall during the open', null, 'ms', { target: STALL_TARGET, note: run.error }),
      figure(group, 'peak memory, web process', run.memory?.webMiB ?? null, 'MiB'),
    ];
  }
  const outcome = run.outcome === 'opened' ? `opened${run.notice ? `, notice: ${run.notice}` : ''}` : run.outcome;
  return [
    figure(group, 'longest stall during the open', run.stallMs, 'ms', {
      target: STALL_TARGET,
      note: `${Math.round(run.stallAtMs)} ms after the click; ${outcome}`.slice(0, 160),
    }),
    figure(group, '  its ratio to the idle floor', run.floorMs > 0 ? run.stallMs / run.floorMs : null, '×', {
      note: `idle floor ${run.floorMs.toFixed(1)} ms, same app just before`,
    }),
    figure(group, 'open → outcome', run.openMs, 'ms', {
      note: run.phasesMs
        ? `read ${run.phasesMs[0] ?? '–'} ms, parse ${run.phasesMs[1] ?? '–'} ms, first render ${run.phasesMs[2] ?? '–'} ms`
        : '',
    }),
    figure(group, 'peak memory, web process', run.memory?.webMiB ?? null, 'MiB', {
      note: run.emptyMiB ? `${run.emptyMiB.toFixed(0)} MiB before the open` : '',
    }),
    figure(group, '  its growth / file size', growth(run, input), '×', {
      note: run.openedMiB
        ? `over the app before the open, saving included; peak until opened ${perByte(run.openPeakMiB)} ×, resident just after ${perByte(run.openedMiB)} ×`
        : 'over the app before the open',
    }),
    ...(input.grid
      ? [
          figure(group, 'scroll to the end, edit a cell, save', run.saveMs ?? null, 'ms', {
            note: [run.scrolled, run.edited, run.saved].filter(Boolean).join('; ') || 'not reached',
          }),
        ]
      : []),
  ];
}

/** One fresh app per file; files are made on first use in `inputDir`. */
export async function measureHostile({ inputDir, quick, inputWords, log }) {
  const catalogue = hostileCatalogue({ quick }).filter(
    (i) => !inputWords || inputWords.some((w) => i.name.includes(w)),
  );
  log(`hostile: generating what is missing in ${inputDir}`);
  const inputs = ensureHostileInputs(inputDir, catalogue);
  const figures = [];
  for (const input of inputs) {
    log(`hostile: ${input.name}`);
    figures.push(...hostileFigures(input, await runHostile(input, log)));
  }
  return figures;
}
