// CSV reading speed of the page's own reader against PapaParse and uDSV, in
// the same engine (the real host's web view) on the same text. The libraries
// are loaded into the page for the measurement only; the shipped page never
// holds them.

import { createRequire } from 'node:module';
import fs from 'node:fs';

import { figure, notMeasured } from './lib/report.mjs';
import { median } from './lib/stats.mjs';
import { throughputCsv } from './lib/inputs.mjs';

const require = createRequire(import.meta.url);
const GROUP = 'CSV parse throughput in the same engine on the same text';
const MIB = 1024 * 1024;
const PAUSE_BETWEEN_RUNS_MS = 1000;

// Names the page's reader of a whole CSV text might go by, tried in order; the
// first global function found is measured. BENCH_CSV_READER names another.
const READER_CANDIDATES = ['delimitedTextToGrid', 'parseDelimitedText', 'parseCSV', 'parseCsv', 'parseCSVText', 'csvToGrid', 'parseDelimited', 'readCSV'];

// The library builds that need no module loader: each is run with a local
// `module` so that it hands its exports over instead of looking for a global.
function librarySource(name, file) {
  try {
    return fs.readFileSync(require.resolve(`${name}/${file}`), 'utf8');
  } catch {
    return null;
  }
}

function installScript(globalName, source) {
  return `const module = { exports: {} }; const exports = module.exports;\n${source}\n;window.${globalName} = module.exports; return true;`;
}

// The libraries give every row as a list of strings. The page's reader is
// measured as the page opens a file with it, which for a large text may only
// index the records and decode rows when they are read; it is measured a
// second time with every row read, for the work the libraries do.
const PARSERS = {
  ours: (readerExpression) => `
    const text = window.__benchCsv;
    const t0 = performance.now();
    const rows = (${readerExpression})(text);
    const ms = performance.now() - t0;
    return { ms, rows: rows && typeof rows.length === 'number' ? rows.length : null };`,
  oursEveryRow: (readerExpression) => `
    const text = window.__benchCsv;
    const t0 = performance.now();
    const rows = (${readerExpression})(text);
    let cells = 0;
    for (let r = 0; r < rows.length; r++) cells += rows[r].length;
    const ms = performance.now() - t0;
    return { ms, rows: rows.length, cells };`,
  papaparse: () => `
    const text = window.__benchCsv;
    const t0 = performance.now();
    const result = window.__benchPapa.parse(text);
    const ms = performance.now() - t0;
    return { ms, rows: result.data.length };`,
  udsv: () => `
    const text = window.__benchCsv;
    const t0 = performance.now();
    const parser = window.__benchUdsv.initParser(window.__benchUdsv.inferSchema(text));
    const rows = parser.stringArrs(text);
    const ms = performance.now() - t0;
    return { ms, rows: rows.length + 1 };`, // uDSV takes the first line as header
};

const LABELS = { ours: 'our reader', oursEveryRow: 'our reader, every row read', papaparse: 'PapaParse', udsv: 'uDSV' };

async function findReader(session) {
  const requested = process.env.BENCH_CSV_READER;
  const candidates = requested ? [requested] : READER_CANDIDATES;
  const found = await session.script(
    `return arguments[0].find((name) => typeof window[name] === 'function') ?? null;`,
    [candidates],
  );
  if (found) {
    // A reader that takes the delimiter as well gets the comma.
    return { expression: `(text) => window.${found}(text, ',')`, note: `${found}()` };
  }
  const hasRowSplitter = await session.script(`return typeof window.parseCSVRow === 'function';`);
  if (hasRowSplitter) {
    return {
      expression: `(text) => text.split('\\n').map((line) => window.parseCSVRow(line, ','))`,
      note: 'no whole-text reader: split at LF + parseCSVRow()',
    };
  }
  return null;
}

/**
 * @param {object} options
 * @param {() => Promise<object>} options.openSession a started app session with the page loaded
 * @param {number} options.rows rows of the CSV
 * @param {number} options.runs timed runs per parser
 */
export async function measureParseThroughput({ openSession, rows, runs, log }) {
  const csv = throughputCsv(rows);
  const bytes = Buffer.byteLength(csv.make());
  const label = `${rows.toLocaleString('en')} rows, ${(bytes / MIB).toFixed(1)} MiB`;
  const sources = {
    papaparse: librarySource('papaparse', 'papaparse.min.js'),
    udsv: librarySource('udsv', 'dist/uDSV.cjs.js'),
  };

  let session;
  try {
    session = await openSession();
  } catch (error) {
    return [notMeasured(`${GROUP}: ${label}`, 'our reader', 'MiB/s', `no session: ${error.message}`)];
  }
  const results = {};
  const notes = {};
  try {
    const length = await session.script(`window.__benchCsv = ${csv.pageExpression}; return window.__benchCsv.length;`, [], 120000);
    if (length !== csv.make().length) throw new Error(`page built ${length} characters, expected another text`);
    if (sources.papaparse) await session.script(installScript('__benchPapa', sources.papaparse));
    if (sources.udsv) await session.script(installScript('__benchUdsv', sources.udsv));
    const reader = await findReader(session);

    const bodies = {};
    for (const name of Object.keys(PARSERS)) {
      const ours = name.startsWith('ours');
      if (ours && !reader) notes[name] = 'the page has no CSV reader function';
      else if (!ours && !sources[name]) notes[name] = 'npm package not installed';
      else {
        notes[name] = ours ? reader.note : '';
        bodies[name] = PARSERS[name](reader?.expression);
        results[name] = [];
      }
    }
    // Runs take turns, in an order that rotates, so that the JIT's warming and
    // the garbage one parser leaves behind fall on all alike; the first round
    // only warms up.
    const names = Object.keys(bodies);
    for (let round = 0; round <= runs; round++) {
      for (let i = 0; i < names.length; i++) {
        const name = names[(i + round) % names.length];
        if (notes[name].startsWith('failed')) continue;
        try {
          const { ms, rows: parsedRows } = await session.script(bodies[name], [], 180000);
          if (round > 0) results[name].push(bytes / MIB / (ms / 1000));
          log(`parse ${name} ${round === 0 ? 'warm-up' : `run ${round}`}: ${ms.toFixed(0)} ms, ${parsedRows} rows`);
        } catch (error) {
          notes[name] = `failed: ${error.message.split('\n')[0]}`;
        }
        // Idle time lets the collector take the last parser's rows before the next starts.
        await new Promise((resolve) => setTimeout(resolve, PAUSE_BETWEEN_RUNS_MS));
      }
    }
  } catch (error) {
    return [notMeasured(`${GROUP}: ${label}`, 'our reader', 'MiB/s', error.message.split('\n')[0])];
  } finally {
    await session.close();
  }

  const speed = Object.fromEntries(Object.keys(PARSERS).map((name) => [name, median(results[name] ?? [])]));
  const group = `${GROUP}: ${label}`;
  const figures = Object.keys(PARSERS).map((name) =>
    figure(group, LABELS[name], speed[name], 'MiB/s', { runs: results[name]?.length, note: notes[name] }),
  );
  for (const ours of ['ours', 'oursEveryRow']) {
    for (const other of ['papaparse', 'udsv']) {
      const ratio = speed[ours] !== null && speed[other] ? speed[ours] / speed[other] : null;
      const target = ours === 'ours' ? { limit: 1.0, atMost: false } : undefined;
      const note = ours === 'ours' && other === 'udsv' ? 'stretch target' : '';
      figures.push(figure(group, `${LABELS[ours]} / ${LABELS[other]}`, ratio, '×', { target, note }));
    }
  }
  return figures;
}
