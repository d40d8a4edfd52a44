// Find in the largest grid and in the large text document, through the real host: the find bar
// is given a query as typing would (an input event) with the cursor at the top, and the page's
// own calls are timed: to the first match shown (the grid's cursor moved to it, or the
// document's current match marked) and to the count of every match ("n of m"). Animation frame
// intervals are recorded meanwhile; the longest is also given as a ratio to the longest of one
// idle second before (the engine's floor in the same run).

import { AppSession } from './lib/app_session.mjs';
import { ensureInputs, inputCatalogue } from './lib/inputs.mjs';
import { measureOpen } from './documents.mjs';
import { figure, notMeasured } from './lib/report.mjs';
import { median } from './lib/stats.mjs';
import { idleFrames } from './lib/page_frames.mjs';

const GROUP = 'Find';
const STEP_TIMEOUT_MS = 120000;
const IDLE_PROBE_MS = 1000;
// A word in many rows' comments; an id near the end (the search starts at the top); a word in
// no cell.
const GRID_QUERIES = [
  { query: 'quartz', label: 'a frequent word' },
  { query: '999999', label: 'an id near the end' },
  { query: 'zebra', label: 'a word found nowhere' },
];
const TEXT_QUERIES = [
  { query: 'harbour', label: 'a frequent word' },
  { query: 'zebra', label: 'a word found nowhere' },
];

// ---- Scripts that run in the page ----

/** Types `query` into the find bar and times the first match and the full count. */
function timeFind(query, kind, timeoutMs) {
  return new Promise((resolve) => {
    const tab = getActiveTab();
    if (kind === 'grid') {
      gridStates.get(tab).selection = gridSelection(1, 0);
      scrollGridCursorIntoView();
      paintGridSelection();
    }
    // The bar opens empty: opening it searches for what it held.
    document.getElementById('findQuery').value = '';
    openFindBar(false);
    const times = { first: null, count: null };
    // Frame intervals from the frame before the query to the frame after the count, which
    // holds the marks' painting.
    const gaps = [];
    let last = null;
    let counting = true;
    let started = null;
    const input = document.getElementById('findQuery');
    const count = () => document.getElementById('findCount').textContent;
    let start = 0;
    const finish = () => {
      counting = false;
      const after = performance.now();
      requestAnimationFrame((time) => {
        gaps.push(time - last);
        resolve({ ...times, gaps, text: count(), frameAfter: performance.now() - after });
      });
    };
    const frame = (time) => {
      if (last !== null) gaps.push(time - last);
      last = time;
      if (!counting) return;
      requestAnimationFrame(frame);
      if (!started) {
        started = true;
        setTimeout(begin, 0);
      }
    };
    const begin = () => {
      if (kind !== 'grid') {
        // A document's matches are shown, the first with them, once the whole text is searched.
        const show = showDocumentMatches;
        showDocumentMatches = (run) => {
          show(run);
          times.count = performance.now() - start;
          if (findState.total > 0) times.first = times.count;
          showDocumentMatches = show;
          finish();
        };
      }
      if (kind === 'grid') {
        const moveTo = goToGridMatch;
        const show = showGridFindCount;
        goToGridMatch = (run, match) => {
          moveTo(run, match);
          if (match && times.first === null) times.first = performance.now() - start;
        };
        showGridFindCount = (run) => {
          show(run);
          if (run && run.search.done && times.count === null) {
            times.count = performance.now() - start;
            goToGridMatch = moveTo;
            showGridFindCount = show;
            finish();
          }
        };
      }
      input.value = query;
      start = performance.now();
      input.dispatchEvent(new Event('input', { bubbles: true }));
      setTimeout(() => counting && finish(), timeoutMs);
    };
    requestAnimationFrame(frame);
  });
}

function closeFind() {
  closeFindBar();
}

// ---- Runs ----

async function runOnce(input, queries, log) {
  const session = await AppSession.open({ emptyStorage: true });
  const out = {};
  try {
    await measureOpen(session, input);
    // Let a large document's held blocks and the open's work settle first.
    await new Promise((r) => setTimeout(r, 3000));
    out.idle = await session.js(idleFrames, [IDLE_PROBE_MS], STEP_TIMEOUT_MS);
    for (const { query } of queries) {
      log(`  find ${JSON.stringify(query)}`);
      out[query] = await session.js(timeFind, [query, input.kind, STEP_TIMEOUT_MS], STEP_TIMEOUT_MS + 5000);
      log(`    ${JSON.stringify({ ...out[query], gaps: undefined, longestGap: Math.max(0, ...out[query].gaps) })}`);
      await session.js(closeFind);
    }
  } finally {
    await session.close();
  }
  return out;
}

// The targets are the grid's; a document is searched in one call and is measured only.
function figuresOf(group, results, queries, withTargets) {
  const n = results.length;
  const med = (pick) => median(results.map(pick).filter((v) => v !== null && v !== undefined));
  const idle = med((r) => Math.max(...r.idle));
  const list = [
    figure(group, 'longest frame interval, idle (1 s)', idle, 'ms', { runs: n, note: 'the floor of the ratios below' }),
  ];
  for (const { query, label } of queries) {
    const name = `${JSON.stringify(query)}${label ? ` (${label})` : ''}`;
    const longest = med((r) => Math.max(0, ...r[query].gaps));
    list.push(
      figure(
        group,
        `${name}: first match shown`,
        med((r) => r[query].first),
        'ms',
        {
          target: withTargets ? { limit: 100, atMost: true } : undefined,
          runs: n,
          note: results[0][query].first === null ? 'no match' : '',
        },
      ),
      figure(
        group,
        `${name}: every match counted`,
        med((r) => r[query].count),
        'ms',
        {
          target: withTargets ? { limit: 1000, atMost: true } : undefined,
          runs: n,
          note: results[0][query].text,
        },
      ),
      figure(group, `${name}: longest frame interval while counting`, longest, 'ms', { runs: n }),
      figure(group, `${name}: longest frame interval / idle`, longest !== null && idle ? longest / idle : null, '×', {
        runs: n,
      }),
    );
  }
  return list;
}

/** Measures find in the largest grid and in the large text document. */
export async function measureFind({ inputDir, quick, runs, log }) {
  const catalogue = inputCatalogue({ quick });
  const grids = catalogue.filter((i) => i.kind === 'grid');
  const largest = grids.reduce((a, b) => (b.rows > (a?.rows ?? 0) ? b : a), null);
  const text = catalogue.find((i) => i.name.startsWith('text-'));
  const figures = [];
  for (const [entry, queries] of [
    [largest, GRID_QUERIES],
    [text, TEXT_QUERIES],
  ]) {
    const input = entry && ensureInputs(inputDir, [entry])[0];
    if (!input) {
      figures.push(notMeasured(GROUP, 'find', 'ms', 'no input'));
      continue;
    }
    const group = `${GROUP} (${input.label})`;
    const results = [];
    for (let run = 0; run < runs; run++) {
      log(`find: ${input.name}, run ${run + 1} of ${runs}`);
      try {
        results.push(await runOnce(input, queries, log));
      } catch (error) {
        log(`  failed: ${String(error?.message ?? error).split('\n')[0]}`);
      }
    }
    if (results.length === 0) figures.push(notMeasured(group, 'find', 'ms', 'every run failed (see the log)'));
    else figures.push(...figuresOf(group, results, queries, input.kind === 'grid'));
  }
  return figures;
}
