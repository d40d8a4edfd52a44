// The large-document benchmark: generates its inputs, runs them through the
// real host under a private X display and prints one table of medians, each
// beside its target. It never fails on a target; it exits non-zero only when
// it cannot run at all.
//
//   node bench/run.mjs [--quick] [--only=startup,parse,documents] [--inputs=grid-10000,report]
//
// --inputs keeps only the documents whose file names contain one of the words.
// BENCH_QUICK=1 is the same as --quick (fewer runs, smaller inputs).
// BENCH_COMPOSITING=1 leaves WebKit's compositing mode on; by default both our
// host and MiniBrowser run with WEBKIT_DISABLE_COMPOSITING_MODE=1.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { measureDocuments } from './documents.mjs';
import { measureGridEditing } from './grid_editing.mjs';
import { measureParseThroughput } from './parse_throughput.mjs';
import { measureStartup } from './startup.mjs';
import { AppSession } from './lib/app_session.mjs';
import { ensureInputs, inputCatalogue } from './lib/inputs.mjs';
import { renderTable } from './lib/report.mjs';

const require = createRequire(import.meta.url);
const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const BUILD_DIR = process.env.NOLVI_E2E_BUILD_DIR || path.join(REPO_ROOT, 'build');
const OUT_DIR = path.join(REPO_ROOT, 'bench', 'out');

const SETTINGS = {
  full: { startupRuns: 7, parseRuns: 5, parseRows: 1000000, documentRuns: 3, maxFrames: 600 },
  quick: { startupRuns: 3, parseRuns: 2, parseRows: 100000, documentRuns: 1, maxFrames: 150 },
};

function parseArguments(argv) {
  const quick = argv.includes('--quick') || process.env.BENCH_QUICK === '1';
  const list = (name) => argv.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3).split(',');
  const unknown = argv.filter((a) => a !== '--quick' && !/^--(only|inputs)=/.test(a));
  if (unknown.length) {
    console.error(`bench: unknown arguments ${unknown.join(' ')}\nusage: node bench/run.mjs [--quick] [--only=startup,parse,documents] [--inputs=WORD,…]`);
    process.exit(2);
  }
  return { quick, sections: new Set(list('only') ?? ['startup', 'parse', 'documents', 'grid']), inputWords: list('inputs') };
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
  Object.assign(process.env, { NOLVI_E2E_DISPLAY: display.display, NOLVI_E2E_ROOT: root, NOLVI_E2E_BUILD_DIR: BUILD_DIR });
  const { TestEnvironment } = require('../e2e/lib/environment.js');

  const figures = [];
  try {
    log(`inputs: generating what is missing in ${path.join(OUT_DIR, 'inputs')}`);
    const catalogue = inputCatalogue({ quick }).filter((i) => !inputWords || inputWords.some((w) => i.name.includes(w)));
    const inputs = ensureInputs(path.join(OUT_DIR, 'inputs'), catalogue);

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
      figures.push(...(await measureDocuments({ inputs, runs: settings.documentRuns, maxFrames: settings.maxFrames, log })));
    }
    if (sections.has('grid')) figures.push(...(await measureGridEditing({ inputDir: path.join(OUT_DIR, 'inputs'), quick, runs: settings.documentRuns, log })));
  } finally {
    require('../e2e/lib/context.js').teardown();
    display.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }

  const compositing = process.env.WEBKIT_DISABLE_COMPOSITING_MODE === '1' ? 'off (WEBKIT_DISABLE_COMPOSITING_MODE=1)' : 'on';
  const title = [
    `Morvane Nolvi large-document benchmark — ${quick ? 'quick' : 'full'} mode, ${new Date().toISOString()}`,
    `medians of the runs shown; WebKit compositing ${compositing}; ${os.cpus().length} cores; Xvfb`,
  ].join('\n');
  const table = renderTable(figures, title);
  fs.writeFileSync(path.join(OUT_DIR, `results-${stamp}.txt`), `${table}\n`);
  fs.writeFileSync(path.join(OUT_DIR, `results-${stamp}.json`), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(`\n${table}\n`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
