// Office files through the real host: a 100-page PDF (first page shown, scrolling through it,
// what stays drawn), a 50-page .docx with images and a 100,000 × 10 workbook (open to first
// screen). Every run is a fresh app, so every open also pays for loading its libraries, as a
// user's first open of such a file does. The open's stretches are timed by wrapping the page's
// own functions (library loads, the converter, the sanitizer, the readers): the figures say where
// the time goes.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import { AppSession } from './lib/app_session.mjs';
import { measureOpen } from './documents.mjs';
import { figure, notMeasured } from './lib/report.mjs';
import { maximum, median, percentile } from './lib/stats.mjs';
import { residentMemory } from './lib/processes.mjs';
import { idleFrames } from './lib/page_frames.mjs';

const require = createRequire(import.meta.url);
const GROUP = 'Office files';
const OPEN_BUTTON = 'button[title^="Open File"]';
const STEP_TIMEOUT_MS = 120000;
const IDLE_PROBE_MS = 1000;
const MIB = 1024 * 1024;

// ---- Inputs ----

// A PNG of `width` × `height` with a colour gradient (so that it does not compress to nothing).
function makePng(width, height) {
  const { zlibSync } = require('fflate');
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      rows[at] = (x * 255) / width;
      rows[at + 1] = (y * 255) / height;
      rows[at + 2] = ((x + y) * 7) & 0xff;
    }
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([
    signature,
    chunk('IHDR', header),
    chunk('IDAT', Buffer.from(zlibSync(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const SENTENCE =
  'The quick brown fox jumps over the lazy dog while the harbour wakes, and the ledger is balanced once more.';

/** A PDF of `pages` pages of 36 lines of text each. */
function makePdfInput(pages) {
  const { makePdf } = require('../e2e/tools/office-fixtures.js');
  return makePdf(
    Array.from({ length: pages }, (_, p) =>
      Array.from(
        { length: 36 },
        (_, line) => `Page ${p + 1}, line ${line + 1}: ${SENTENCE.slice(0, 60 + ((p + line) % 30))}`,
      ),
    ),
  );
}

/** A .docx of about `pages` pages: per page a heading, four paragraphs with emphasis and an image. */
async function makeDocxInput(pages) {
  const docx = await import('docx');
  const image = makePng(320, 200);
  const children = [];
  for (let p = 1; p <= pages; p++) {
    children.push(new docx.Paragraph({ text: `Section ${p}`, heading: docx.HeadingLevel.HEADING_2 }));
    for (let i = 0; i < 4; i++) {
      children.push(
        new docx.Paragraph({
          children: [
            new docx.TextRun({ text: `Point ${p}.${i + 1}: `, bold: true }),
            new docx.TextRun(`${SENTENCE} ${SENTENCE} `),
            new docx.TextRun({ text: SENTENCE, italics: true }),
          ],
        }),
      );
    }
    children.push(
      new docx.Paragraph({
        children: [new docx.ImageRun({ type: 'png', data: image, transformation: { width: 320, height: 200 } })],
      }),
    );
  }
  return Buffer.from(await docx.Packer.toBuffer(new docx.Document({ sections: [{ children }] })));
}

/** A workbook of one sheet, `rows` × 10: text, numbers with formats, dates, booleans. */
async function makeXlsxInput(rows, file) {
  const ExcelJS = require('exceljs');
  const writer = new ExcelJS.stream.xlsx.WorkbookWriter({ filename: file, useSharedStrings: true, useStyles: true });
  const sheet = writer.addWorksheet('Data');
  sheet.columns = [
    { key: 'id' },
    { key: 'name' },
    { key: 'city' },
    { key: 'amount', style: { numFmt: '#,##0.00' } },
    { key: 'due', style: { numFmt: 'yyyy-mm-dd' } },
    { key: 'share', style: { numFmt: '0.0%' } },
    { key: 'status' },
    { key: 'count' },
    { key: 'flag' },
    { key: 'note' },
  ];
  sheet.addRow(['id', 'name', 'city', 'amount', 'due', 'share', 'status', 'count', 'flag', 'note']).commit();
  const names = ['Ada', 'Björn', 'Chidi', 'Dana', 'Émile', 'Farah', 'Goran', 'Hana'];
  const cities = ['Lyon', 'Porto', 'Oslo', 'Graz', 'Turku', 'Cork', 'Brno'];
  for (let r = 1; r <= rows; r++) {
    sheet
      .addRow([
        r,
        names[r % names.length],
        cities[(r * 7) % cities.length],
        ((r * 7919) % 100000) / 100,
        new Date(Date.UTC(2024, r % 12, 1 + (r % 28))),
        (r % 1000) / 1000,
        r % 3 ? 'open' : 'closed',
        (r * 31) % 977,
        r % 2 === 0,
        `row ${r} note`,
      ])
      .commit();
  }
  sheet.commit();
  await writer.commit();
}

export function officeCatalogue(quick) {
  const pdfPages = 100;
  const docxPages = 50;
  const rows = quick ? 20000 : 100000;
  return [
    {
      name: `pdf-${pdfPages}pages.pdf`,
      kind: 'pdf',
      label: `PDF ${pdfPages} pages`,
      make: () => makePdfInput(pdfPages),
    },
    {
      name: `docx-${docxPages}pages.docx`,
      kind: 'doc',
      label: `.docx ${docxPages} pages with images`,
      make: () => makeDocxInput(docxPages),
    },
    {
      name: `workbook-${rows}x10.xlsx`,
      kind: 'grid',
      label: `Workbook ${rows.toLocaleString('en')} × 10`,
      write: (file) => makeXlsxInput(rows, file),
    },
  ];
}

export async function ensureOfficeInputs(dir, catalogue) {
  fs.mkdirSync(dir, { recursive: true });
  const out = [];
  for (const input of catalogue) {
    const file = path.join(dir, input.name);
    if (!fs.existsSync(file)) {
      const partial = `${file}.partial`;
      if (input.write) await input.write(partial);
      else fs.writeFileSync(partial, await input.make());
      fs.renameSync(partial, file);
    }
    out.push({ ...input, path: file, bytes: fs.statSync(file).size });
  }
  return out;
}

// ---- Scripts that run in the page ----
// Each is sent as its source text; none may use anything of this module.

/** Times the page's own stretches of an open by wrapping its functions (they are the script's globals). */
function installStepProbe() {
  const steps = (window.__benchSteps = {});
  const add = (name, ms) => (steps[name] = (steps[name] || 0) + ms);
  const wrapAsync = (fn, name) =>
    async function (...args) {
      const t = performance.now();
      try {
        return await fn.apply(this, args);
      } finally {
        add(name, performance.now() - t);
      }
    };
  const wrapSync = (fn, name) =>
    function (...args) {
      const t = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        add(name, performance.now() - t);
      }
    };
  const load = loadLibrary;
  const wrappedLibraries = new Set();
  loadLibrary = async (name) => {
    const t = performance.now();
    const library = await load(name);
    if (!wrappedLibraries.has(name)) {
      wrappedLibraries.add(name);
      add('library ' + name, performance.now() - t);
      if (name === 'mammoth') library.convertToHtml = wrapAsync(library.convertToHtml, 'mammoth: convert');
    }
    return library;
  };
  if (typeof pdfLibrary === 'function') pdfLibrary = wrapAsync(pdfLibrary, 'pdf.js and its worker ready');
  if (typeof convertDocxInWorker === 'function')
    convertDocxInWorker = wrapAsync(convertDocxInWorker, 'docx: converter in its worker');
  if (typeof sanitizeMarkupInSteps === 'function')
    sanitizeMarkupInSteps = wrapAsync(sanitizeMarkupInSteps, 'docx: sanitized in steps');
  if (typeof prepareLargeDocument === 'function')
    prepareLargeDocument = wrapAsync(prepareLargeDocument, 'document parsed in steps');
  // Its focus lays the editor out: most of the frame that first shows the document.
  if (typeof renderRichEditor === 'function')
    renderRichEditor = wrapSync(renderRichEditor, 'editor made and laid out');
  // The longest interval between animation frames from here on: how long the page was held.
  const frames = (window.__benchFrames = { longest: 0, last: null, on: true });
  const frame = (time) => {
    if (frames.last !== null) frames.longest = Math.max(frames.longest, time - frames.last);
    frames.last = time;
    if (frames.on) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  sanitizeMarkup = wrapSync(sanitizeMarkup, 'sanitizer');
  if (typeof readWorkbookInWorker === 'function')
    readWorkbookInWorker = wrapAsync(readWorkbookInWorker, 'workbook: read in its worker');
  // Read on the page by earlier versions.
  readWorkbook = wrapAsync(readWorkbook, 'workbook: cells read on the page');
  delimitedTextToCompactGrid = wrapAsync(delimitedTextToCompactGrid, 'workbook: grid built on the page');
}

/** Notes the Open click and when the first PDF page has been drawn and painted. */
function installPdfProbe(openButton) {
  performance.clearMarks();
  const probe = (window.__benchPdf = { clickAt: null, drawnAt: null, visibleAt: null });
  document.addEventListener(
    'click',
    (event) => {
      if (probe.clickAt === null && event.target.closest && event.target.closest(openButton))
        probe.clickAt = event.timeStamp;
    },
    true,
  );
  const watch = () => {
    if (!document.querySelector('.pdf-page.drawn')) return requestAnimationFrame(watch);
    probe.drawnAt = performance.now();
    requestAnimationFrame(() => (probe.visibleAt = performance.now()));
  };
  requestAnimationFrame(watch);
}

function readPdfProbe() {
  const mark = (name) => performance.getEntriesByName(name).at(-1)?.startTime ?? null;
  return {
    ...window.__benchPdf,
    start: mark('nolvi-open-start'),
    parseEnd: mark('nolvi-parse-end'),
    steps: window.__benchSteps,
  };
}

/**
 * Scrolls the PDF top to bottom, `step` pixels a frame, noting the frame intervals and, each
 * frame, how many pages hold a canvas and their pixels.
 */
function scrollPdfThrough(stepsPerScreen, budgetMs) {
  return new Promise((resolve) => {
    const box = document.querySelector('.pdf-scroller');
    if (!box) return resolve({ error: 'no PDF scroller' });
    const maxTop = box.scrollHeight - box.clientHeight;
    const step = Math.max(1, Math.round(box.clientHeight / stepsPerScreen));
    const intervals = [];
    let mostPages = 0;
    let mostPixels = 0;
    let last = null;
    const began = performance.now();
    box.scrollTop = 0;
    const frame = (time) => {
      if (last !== null) intervals.push(time - last);
      last = time;
      const canvases = Array.from(box.querySelectorAll('canvas')).filter((c) => c.width > 0);
      mostPages = Math.max(mostPages, canvases.length);
      mostPixels = Math.max(
        mostPixels,
        canvases.reduce((sum, c) => sum + c.width * c.height, 0),
      );
      if (box.scrollTop >= maxTop - 1 || performance.now() - began > budgetMs) {
        resolve({
          intervals,
          mostPages,
          mostPixels,
          atEnd: box.scrollTop >= maxTop - 1,
          pages: pdfShown?.pages.length ?? null,
        });
        return;
      }
      box.scrollTop = Math.min(maxTop, box.scrollTop + step);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(() => requestAnimationFrame(frame));
  });
}

/**
 * Goes to the middle of the PDF, waits until the pages in and near the view are drawn, then
 * scrolls half a screen down and back, `frames` frames in all, noting the frame intervals: the
 * pages met are drawn already. With `floor`, what is scrolled is the engine's floor instead: a
 * copy of the scroller made of plain elements of the same sizes, each drawn page a canvas holding
 * a copy of its pixels, without pdf.js, text layers or any listener of the page; the viewer is
 * hidden meanwhile and comes back after.
 */
async function scrollPdfDrawn(frames, timeoutMs, floor) {
  const viewer = document.querySelector('.pdf-scroller');
  const middle = (viewer.scrollHeight - viewer.clientHeight) / 2;
  viewer.scrollTop = middle;
  const until = performance.now() + timeoutMs;
  const settled = () =>
    pdfShown.pages.every((page) => {
      const top = page.box.offsetTop - viewer.scrollTop;
      const near = top < 2 * viewer.clientHeight && top + page.box.offsetHeight > -viewer.clientHeight;
      return !near || page.box.classList.contains('drawn');
    });
  while (!settled()) {
    if (performance.now() > until) return { error: 'the pages near the view were not drawn in time' };
    await new Promise((r) => setTimeout(r, 50));
  }
  let box = viewer;
  if (floor) {
    box = viewer.cloneNode(false);
    const pagesBox = document.createElement('div');
    pagesBox.className = 'pdf-pages';
    for (const page of pdfShown.pages) {
      const copy = document.createElement('div');
      copy.className = 'pdf-page';
      copy.style.width = page.box.style.width;
      copy.style.height = page.box.style.height;
      const drawn = page.box.querySelector('canvas');
      if (drawn && drawn.width > 0) {
        const canvas = document.createElement('canvas');
        canvas.width = drawn.width;
        canvas.height = drawn.height;
        canvas.style.width = drawn.style.width;
        canvas.style.height = drawn.style.height;
        canvas.getContext('2d').drawImage(drawn, 0, 0);
        copy.append(canvas);
      }
      pagesBox.append(copy);
    }
    box.append(pagesBox);
    viewer.style.display = 'none';
    viewer.after(box);
    box.scrollTop = middle;
  }
  await new Promise((r) => setTimeout(r, 300));
  const amplitude = box.clientHeight / 2;
  const intervals = await new Promise((resolve) => {
    const noted = [];
    let last = null;
    let n = 0;
    const frame = (time) => {
      if (last !== null) noted.push(time - last);
      last = time;
      if (n++ >= frames) return resolve(noted);
      const phase = (n % 40) / 40;
      box.scrollTop = middle + amplitude * (phase < 0.5 ? phase * 2 : 2 - phase * 2);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  if (floor) {
    box.remove();
    viewer.style.display = '';
  }
  return { intervals };
}

// ---- Runs ----

// A fresh app's first animation frame comes a second or two after its welcome screen is in the
// page (measured: 1.1 to 2.5 s on a busy machine, then 10 to 20 ms), and an open timed from then
// would count part of the app's start. Each run waits for frames to flow before its Open click, as
// a user's click comes after the window has shown.
function framesFlowing() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 200))));
}

const firstLine = (error) => String(error?.message ?? error).split('\n')[0];

async function runPdf(input, quick, log) {
  const session = await AppSession.open({ emptyStorage: true });
  const out = {};
  try {
    await session.js(framesFlowing, [], STEP_TIMEOUT_MS);
    await session.js(installStepProbe);
    await session.js(installPdfProbe, [OPEN_BUTTON]);
    session.app.chooseFile(input.path);
    await session.click(OPEN_BUTTON);
    await session.waitFor(() => window.__benchPdf.visibleAt !== null, STEP_TIMEOUT_MS, 'the first PDF page');
    const probe = await session.js(readPdfProbe);
    out.firstPageMs = probe.visibleAt - probe.clickAt;
    out.steps = probe.steps;
    out.parseMs = probe.parseEnd !== null && probe.start !== null ? probe.parseEnd - probe.start : null;
    out.afterOpenMiB = residentMemory(session.webPid()).currentMiB;
    await new Promise((r) => setTimeout(r, 1500));
    out.idle = await session.js(idleFrames, [IDLE_PROBE_MS], STEP_TIMEOUT_MS);
    out.through = await session.js(scrollPdfThrough, [quick ? 4 : 10, 60000], STEP_TIMEOUT_MS);
    if (out.through.error) throw new Error(out.through.error);
    out.afterScrollMiB = residentMemory(session.webPid()).currentMiB;
    // Ours and the engine's floor in turns (ABBA), each over the same pages.
    const drawn = [];
    const floor = [];
    for (const isFloor of [false, true, true, false]) {
      const scrolled = await session.js(scrollPdfDrawn, [quick ? 80 : 200, 60000, isFloor], STEP_TIMEOUT_MS);
      if (scrolled.error) throw new Error(scrolled.error);
      (isFloor ? floor : drawn).push(...scrolled.intervals);
    }
    out.drawn = { intervals: drawn };
    out.floor = { intervals: floor };
    out.peakMiB = session.peakMemory().webMiB;
    log(
      `  ${JSON.stringify({ ...out, idle: undefined, through: { ...out.through, intervals: out.through.intervals.length }, drawn: undefined, floor: undefined })}`,
    );
  } finally {
    await session.close();
  }
  return out;
}

async function runOpen(input, log) {
  const session = await AppSession.open({ emptyStorage: true });
  try {
    await session.js(framesFlowing, [], STEP_TIMEOUT_MS);
    await session.js(installStepProbe);
    // An office file's bytes say little of how long it takes: a small .docx can take seconds.
    const open = await measureOpen(session, input, STEP_TIMEOUT_MS);
    open.steps = await session.js(() => window.__benchSteps);
    open.longestFrameMs = await session.js(() => ((window.__benchFrames.on = false), window.__benchFrames.longest));
    open.peakMiB = session.peakMemory().webMiB;
    log(`  ${JSON.stringify(open)}`);
    return open;
  } finally {
    await session.close();
  }
}

// ---- Figures ----

function stepFigures(group, runs) {
  const names = [...new Set(runs.flatMap((r) => Object.keys(r.steps ?? {})))];
  return names.map((name) =>
    figure(group, `  ${name}`, median(runs.map((r) => r.steps?.[name])), 'ms', { runs: runs.length }),
  );
}

function pdfFigures(input, runs) {
  const group = `${GROUP}: ${input.label} (${(input.bytes / MIB).toFixed(1)} MiB)`;
  const med = (pick) => median(runs.map(pick).filter((v) => v !== null && v !== undefined));
  const n = runs.length;
  const idle = med((r) => maximum(r.idle));
  const throughP95 = med((r) => percentile(r.through.intervals, 95));
  const drawnP95 = med((r) => percentile(r.drawn.intervals, 95));
  const floorP95 = med((r) => percentile(r.floor.intervals, 95));
  const idleP95 = med((r) => percentile(r.idle, 95));
  return [
    figure(
      group,
      'open → first page drawn and painted',
      med((r) => r.firstPageMs),
      'ms',
      { target: { limit: 1000, atMost: true }, runs: n },
    ),
    ...stepFigures(group, runs),
    figure(group, 'idle frame interval p95 (1 s, the floor)', idleP95, 'ms', {
      runs: n,
      note: `longest ${idle?.toFixed(1)} ms`,
    }),
    figure(group, 'scroll, pages drawn already: p95', drawnP95, 'ms', {
      target: { limit: 17, atMost: true },
      runs: n,
      note: 'half a screen down and back',
    }),
    figure(group, 'scroll, floor (the same pages as plain canvases): p95', floorP95, 'ms', {
      runs: n,
      note: 'no pdf.js, no text layers, no listeners',
    }),
    figure(
      group,
      'scroll, pages drawn already: p95 / floor p95',
      drawnP95 && floorP95 ? drawnP95 / floorP95 : null,
      '×',
      { runs: n },
    ),
    figure(group, 'scroll, pages drawn already: p95 / idle p95', drawnP95 && idleP95 ? drawnP95 / idleP95 : null, '×', {
      runs: n,
    }),
    figure(
      group,
      'scroll through, drawing as it goes: p50',
      med((r) => percentile(r.through.intervals, 50)),
      'ms',
      { runs: n },
    ),
    figure(group, 'scroll through, drawing as it goes: p95', throughP95, 'ms', {
      runs: n,
      note: `${med((r) => r.through.intervals.length)} frames${runs.every((r) => r.through.atEnd) ? ', top to bottom' : ', stopped early'}`,
    }),
    figure(group, 'scroll through: p95 / idle p95', throughP95 && idleP95 ? throughP95 / idleP95 : null, '×', {
      runs: n,
    }),
    figure(
      group,
      'pages holding a canvas, most at once',
      med((r) => r.through.mostPages),
      '',
      {
        runs: n,
        note: `of ${runs[0].through.pages}; ${(med((r) => r.through.mostPixels) / 1e6).toFixed(1)} Mpixels at most`,
      },
    ),
    figure(
      group,
      'web process resident, after the first page',
      med((r) => r.afterOpenMiB),
      'MiB',
      { runs: n },
    ),
    figure(
      group,
      'web process resident, after scrolling through',
      med((r) => r.afterScrollMiB),
      'MiB',
      { runs: n },
    ),
    figure(
      group,
      'web process peak',
      med((r) => r.peakMiB),
      'MiB',
      { runs: n },
    ),
  ];
}

function openFigures(input, runs) {
  const group = `${GROUP}: ${input.label} (${(input.bytes / MIB).toFixed(1)} MiB)`;
  const med = (key) => median(runs.map((r) => r[key]).filter((v) => v !== null && v !== undefined));
  const limit = input.kind === 'grid' ? 3000 : 2000;
  return [
    figure(group, 'open → first screen (wall)', med('wallMs'), 'ms', {
      target: { limit, atMost: true },
      runs: runs.length,
    }),
    figure(group, '  page: read', med('readMs'), 'ms'),
    figure(group, '  page: convert (from the read to the tab)', med('parseMs'), 'ms'),
    ...stepFigures(group, runs),
    figure(group, '  page: first render', med('renderMs'), 'ms'),
    figure(group, 'longest frame interval, click to first screen', med('longestFrameMs'), 'ms', {
      target: { limit: 100, atMost: true },
      note: 'how long the page was held',
    }),
    figure(group, '  layout and paint', med('paintMs'), 'ms'),
    figure(group, 'web process peak', med('peakMiB'), 'MiB'),
  ];
}

/** Measures the office files: the PDF viewer, and the opens of a long .docx and a large workbook. */
export async function measureOffice({ inputDir, quick, runs, log, inputWords }) {
  const catalogue = officeCatalogue(quick).filter((i) => !inputWords || inputWords.some((w) => i.name.includes(w)));
  log(`office: generating what is missing in ${inputDir}`);
  const inputs = await ensureOfficeInputs(inputDir, catalogue);
  const figures = [];
  for (const input of inputs) {
    const results = [];
    for (let run = 0; run < runs; run++) {
      log(`office: ${input.name}, run ${run + 1} of ${runs}`);
      try {
        results.push(input.kind === 'pdf' ? await runPdf(input, quick, log) : await runOpen(input, log));
      } catch (error) {
        log(
          `  failed: ${error?.name ?? 'Error'}: ${firstLine(error)}${error?.stack ? ' | ' + String(error.stack).split('\n').slice(1, 3).join(' | ') : ''}`,
        );
      }
    }
    const group = `${GROUP}: ${input.label}`;
    if (results.length === 0) figures.push(notMeasured(group, 'open', 'ms', 'every run failed (see the log)'));
    else figures.push(...(input.kind === 'pdf' ? pdfFigures(input, results) : openFigures(input, results)));
  }
  return figures;
}
