// The large-document benchmark: generates its inputs, runs them through the
// real host under a private X display and prints one table of medians, each
// beside its target. It never fails on a target; it exits non-zero only when
// it cannot run at all.
//
//   node bench/run.mjs [--quick] [--only=startup,parse,documents,drafts,crash,grid,find,hostile,office] [--inputs=grid-10000,report]
//
// --inputs keeps only the documents whose file names contain one of the words.
// BENCH_QUICK=1 is the same as --quick (fewer runs, smaller inputs, fewer kills).
// BENCH_CRASH_SEED=n seeds the crash section's typing times and text.
// BENCH_COMPOSITING=1 leaves WebKit's compositing mode on; by default both our
// host and MiniBrowser run with WEBKIT_DISABLE_COMPOSITING_MODE=1.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { measureCrashLoss } from './crash.mjs';
import { measureDocuments } from './documents.mjs';
import { measureGridEditing } from './grid_editing.mjs';
import { measureHostile } from './hostile.mjs';
import { measureDrafts } from './drafts.mjs';
import { measureFind } from './find.mjs';
import { measureOffice } from './office.mjs';
import { measureParseThroughput } from './parse_throughput.mjs';
import { measureStartup } from './startup.mjs';
import { AppSession } from './lib/app_session.mjs';
import { ensureInputs, inputCatalogue } from './lib/inputs.mjs';
import { renderTable } from './lib/report.mjs';

const require = createRequire(import.meta.url);
const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const BUILD_DIR = process.env.NOLVI_E2E_BUILD_DIR || path.join(REPO_ROOT, 'build');
const OUT_DIR = path.join(REPO_ROOT, 'bench', 'out');

const SECTIONS = ['startup', 'parse', 'documents', 'drafts', 'crash', 'grid', 'find', 'hostile', 'office'];
const SETTINGS = {
  full: {
    startupRuns: 7,
    parseRuns: 5,
    parseRows: 1000000,
    documentRuns: 3,
    maxFrames: 600,
    draftRuns: 2,
    draftKeys: 60,
    crashKills: 20,
  },
  quick: {
    startupRuns: 3,
    parseRuns: 2,
    parseRows: 100000,
    documentRuns: 1,
    maxFrames: 150,
    draftRuns: 1,
    draftKeys: 30,
    crashKills: 3,
  },
};
const DEFAULT_CRASH_SEED = 20250301;

function parseArguments(argv) {
  const quick = argv.includes('--quick') || process.env.BENCH_QUICK === '1';
  const list = (name) =>
    argv
      .find((a) => a.startsWith(`--${name}=`))
      ?.slice(name.length + 3)
      .split(',');
  const unknown = argv.filter((a) => a !== '--quick' && !/^--(only|inputs)=/.test(a));
  const sections = list('only') ?? SECTIONS;
  const unknownSections = sections.filter((name) => !SECTIONS.includes(name));
  if (unknown.length || unknownSections.length) {
    console.error(
      `bench: unknown arguments ${[...unknown, ...unknownSections].join(' ')}\nusage: node bench/run.mjs [--quick] [--only=${SECTIONS.join(',')}] [--inputs=WORD,…]`,
    );
    process.exit(2);
  }
  return { quick, sections: new Set(sections), inputWords: list('inputs') };
}

function makeLogger(file) {
  const started = Date.now();
  return (line) => {
    const text = `[${((Date.now() - started) / 1000).toFixed(1).padStart(6)} s] ${line}`;
    fs.appendFileSync(file, `${text}\n`);
    console.error(text);
  };
}

async function main() {
  const { quick, sections, inputWords } = parseArguments(process.argv.slice(2));
  const settings = SETTINGS[quick ? 'quick' : 'full'];
  const loadAtStart = os.loadavg();
  if (process.env.BENCH_COMPOSITING === '1') delete process.env.WEBKIT_DISABLE_COMPOSITING_MODE;
  else process.env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';

  fs.mkdirSync(OUT_DIR, { recursive: true });
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  const log = makeLogger(path.join(OUT_DIR, `log-${stamp}.txt`));

  // One display and one temporary root for the whole run, through the
  // end-to-end harness's own variables.
  const { startDisplay } = require('../e2e/lib/display.js');
  const display = await startDisplay();
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nolvi-bench-'));
  Object.assign(process.env, {
    NOLVI_E2E_DISPLAY: display.display,
    NOLVI_E2E_ROOT: root,
    NOLVI_E2E_BUILD_DIR: BUILD_DIR,
  });
  const { TestEnvironment } = require('../e2e/lib/environment.js');

  const figures = [];
  try {
    let inputs = [];
    if (sections.has('documents') || sections.has('drafts')) {
      log(`inputs: generating what is missing in ${path.join(OUT_DIR, 'inputs')}`);
      const catalogue = inputCatalogue({ quick }).filter(
        (i) => !inputWords || inputWords.some((w) => i.name.includes(w)),
      );
      inputs = ensureInputs(path.join(OUT_DIR, 'inputs'), catalogue);
    }

    if (sections.has('startup')) {
      log('start-up: ours against MiniBrowser');
      const env = new TestEnvironment(fs.mkdtempSync(path.join(root, 'startup-')));
      figures.push(
        ...(await measureStartup({
          probe: path.join(BUILD_DIR, 'bench', 'startup_probe'),
          app: path.join(BUILD_DIR, 'host', 'nolvi'),
          pageFile: path.join(BUILD_DIR, 'host', 'page', 'index.html'),
          env: env.vars(display.display),
          runs: settings.startupRuns,
          log,
        })),
      );
    }
    if (sections.has('parse')) {
      log('parse throughput');
      figures.push(
        ...(await measureParseThroughput({
          openSession: () => AppSession.open(),
          rows: settings.parseRows,
          runs: settings.parseRuns,
          log,
        })),
      );
    }
    if (sections.has('documents')) {
      log('documents');
      figures.push(
        ...(await measureDocuments({ inputs, runs: settings.documentRuns, maxFrames: settings.maxFrames, log })),
      );
    }
    if (sections.has('drafts')) {
      log('drafts: typing with drafts on and off');
      figures.push(
        ...(await measureDrafts({
          inputs: draftInputs(inputs),
          runs: settings.draftRuns,
          presses: settings.draftKeys,
          log,
        })),
      );
    }
    if (sections.has('crash')) {
      const seed = Number(process.env.BENCH_CRASH_SEED) || DEFAULT_CRASH_SEED;
      log(`crash loss: ${settings.crashKills} kills of the app and of its web process, seed ${seed}`);
      figures.push(...(await measureCrashLoss({ kills: settings.crashKills, seed, log })));
    }
    if (sections.has('find')) {
      log('find: the largest grid and the large text');
      figures.push(
        ...(await measureFind({ inputDir: path.join(OUT_DIR, 'inputs'), quick, runs: settings.documentRuns, log })),
      );
    }
    if (sections.has('hostile')) {
      figures.push(
        ...(await measureHostile({ inputDir: path.join(OUT_DIR, 'inputs', 'hostile'), quick, inputWords, log })),
      );
    }
    if (sections.has('office')) {
      figures.push(
        ...(await measureOffice({
          inputDir: path.join(OUT_DIR, 'inputs'),
          quick,
          runs: settings.documentRuns,
          log,
          inputWords,
        })),
      );
    }
    if (sections.has('grid'))
      figures.push(
        ...(await measureGridEditing({
          inputDir: path.join(OUT_DIR, 'inputs'),
          quick,
          runs: settings.documentRuns,
          log,
        })),
      );
  } finally {
    require('../e2e/lib/context.js').teardown();
    display.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }

  const compositing =
    process.env.WEBKIT_DISABLE_COMPOSITING_MODE === '1' ? 'off (WEBKIT_DISABLE_COMPOSITING_MODE=1)' : 'on';
  const load = (values) => values.map((v) => v.toFixed(2)).join(' ');
  const title = [
    `Morvane Nolvi large-document benchmark — ${quick ? 'quick' : 'full'} mode, ${new Date().toISOString()}`,
    `medians of the runs shown; WebKit compositing ${compositing}; ${os.cpus().length} cores; Xvfb`,
    `load average ${load(loadAtStart)} at the start, ${load(os.loadavg())} at the end (1, 5, 15 min): other work on the machine makes the figures noisier`,
  ].join('\n');
  const table = renderTable(figures, title);
  fs.writeFileSync(path.join(OUT_DIR, `results-${stamp}.txt`), `${table}\n`);
  fs.writeFileSync(path.join(OUT_DIR, `results-${stamp}.json`), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(`\n${table}\n`);
}

/** The documents the drafts section types in: the text, the rich text and the largest grid. */
function draftInputs(inputs) {
  const grids = inputs.filter((i) => i.kind === 'grid');
  const largestGrid = grids.reduce((a, b) => (b.bytes > (a?.bytes ?? 0) ? b : a), null);
  return inputs.filter((i) => i === largestGrid || /^(text|report)-/.test(i.name));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
