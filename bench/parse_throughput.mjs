// CSV reading speed of the page's own reader against PapaParse and uDSV, in
// the same engine (the real host's web view) on the same text. The libraries
// are loaded into the page for the measurement only; the shipped page never
// holds them.

import { createRequire } from 'node:module';
import fs from 'node:fs';

import { figure, notMeasured } from './lib/report.mjs';
import { median } from './lib/stats.mjs';
import { throughputCsv } from './lib/inputs.mjs';
import { TimeoutError } from './lib/app_session.mjs';

const require = createRequire(import.meta.url);
const GROUP = 'CSV parse throughput in the same engine on the same text';
const MIB = 1024 * 1024;
const PAUSE_BETWEEN_RUNS_MS = 1000;
// One parse run may take this long, or this many times the slowest run so far
// when that is longer; past it the run's session is ended.
const RUN_TIMEOUT_MS = (Number(process.env.BENCH_PARSE_TIMEOUT_S) || 60) * 1000;
const RUN_TIMEOUT_SLOWEST_MULTIPLE = 10;

// BENCH_PARSE_HANG=name[:run] makes that parser's run (every run, or from the
// numbered timed run on; 0 is the warm-up) never end, to check by hand that
// a hung run costs one bounded wait and not the benchmark.
function hangFor(name) {
  const [hung, from] = (process.env.BENCH_PARSE_HANG ?? '').split(':');
  if (hung !== name) return '';
  return `if ((window.__benchHangRuns = (window.__benchHangRuns ?? -1) + 1) >= ${Number(from) || 0}) for (;;) {}\n`;
}

// Names the page's reader of a whole CSV text might go by, tried in order; the
// first global function found is measured. BENCH_CSV_READER names another.
const READER_CANDIDATES = [
  'delimitedTextToGrid',
  'parseDelimitedText',
  'parseCSV',
  'parseCsv',
  'parseCSVText',
  'csvToGrid',
  'parseDelimited',
  'readCSV',
];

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

  const results = {};
  const notes = {};
  const bodies = {};
  let session = null;
  // A fresh session with the text built in the page and the libraries
  // installed; the first session also decides which parsers can run.
  const start = async () => {
    session = await openSession();
    const length = await session.script(
      `window.__benchCsv = ${csv.pageExpression}; return window.__benchCsv.length;`,
      [],
      120000,
    );
    if (length !== csv.make().length) throw new Error(`page built ${length} characters, expected another text`);
    if (sources.papaparse) await session.script(installScript('__benchPapa', sources.papaparse));
    if (sources.udsv) await session.script(installScript('__benchUdsv', sources.udsv));
    if (Object.keys(notes).length) return;
    const reader = await findReader(session);
    for (const name of Object.keys(PARSERS)) {
      const ours = name.startsWith('ours');
      if (ours && !reader) notes[name] = 'the page has no CSV reader function';
      else if (!ours && !sources[name]) notes[name] = 'npm package not installed';
      else {
        notes[name] = ours ? reader.note : '';
        bodies[name] = hangFor(name) + PARSERS[name](reader?.expression);
        results[name] = [];
      }
    }
  };
  const unmeasured = (reason) => [notMeasured(`${GROUP}: ${label}`, 'our reader', 'MiB/s', reason.split('\n')[0])];

  try {
    await start();
  } catch (error) {
    await session?.close();
    return unmeasured(session ? error.message : `no session: ${error.message}`);
  }
  try {
    // Runs take turns, in an order that rotates, so that the JIT's warming and
    // the garbage one parser leaves behind fall on all alike; the first round
    // of each session only warms up. A run that does not answer in time ends
    // its session: that parser reads "n/a" and the others go on in a fresh one.
    const names = Object.keys(bodies);
    const dropped = new Set(); // parsers that failed or hung
    const active = () => names.filter((name) => !dropped.has(name));
    let slowestMs = 0;
    let warm = false;
    for (let round = 0; active().some((name) => results[name].length < runs); round++) {
      let restarted = false;
      for (let i = 0; i < names.length && !restarted; i++) {
        const name = names[(i + round) % names.length];
        if (!active().includes(name) || results[name].length >= runs) continue;
        const boundMs = Math.max(RUN_TIMEOUT_MS, RUN_TIMEOUT_SLOWEST_MULTIPLE * slowestMs);
        const called = Date.now();
        try {
          const { ms, rows: parsedRows } = await session.script(bodies[name], [], boundMs);
          slowestMs = Math.max(slowestMs, Date.now() - called);
          if (warm) results[name].push(bytes / MIB / (ms / 1000));
          log(
            `parse ${name} ${warm ? `run ${results[name].length}` : 'warm-up'}: ${ms.toFixed(0)} ms, ${parsedRows} rows`,
          );
        } catch (error) {
          if (!(error instanceof TimeoutError) && !session.abortReason) {
            notes[name] = `failed: ${error.message.split('\n')[0]}`;
            dropped.add(name);
          } else {
            const why = session.abortReason ?? `no answer within ${Math.round(boundMs / 1000)} s`;
            dropped.add(name);
            notes[name] = `${warm ? `run ${results[name].length + 1}` : 'warm-up'}: ${why}; its session was ended`;
            results[name] = [];
            log(`parse ${name}: ${notes[name]}`);
            await session.kill(why);
            // The next round, in the fresh session, warms up again.
            restarted = true;
            warm = false;
            if (!active().length) continue;
            try {
              await start();
            } catch (restartError) {
              for (const other of active()) {
                notes[other] = `no fresh session after ${name} hung: ${restartError.message.split('\n')[0]}`;
                dropped.add(other);
              }
            }
            continue;
          }
        }
        // Idle time lets the collector take the last parser's rows before the next starts.
        await new Promise((resolve) => setTimeout(resolve, PAUSE_BETWEEN_RUNS_MS));
      }
      if (!restarted) warm = true;
    }
  } catch (error) {
    return unmeasured(error.message);
  } finally {
    await session?.close();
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
