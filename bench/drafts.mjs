// Draft cost: what keeping drafts of unsaved documents costs while typing in
// a large document. Every run is a fresh app on empty storage; in half of the
// runs the page's scheduleDraft is replaced by a no-op through WebDriver, so
// that no edit is ever kept, and those runs are the comparison for the same
// keystrokes. The runs with drafts also time the writing of a draft itself.

import { keyFigures, measureOpen, prepareKeys, pressKeys } from './documents.mjs';
import { AppSession, TimeoutError } from './lib/app_session.mjs';
import { figure } from './lib/report.mjs';
import { maximum, median } from './lib/stats.mjs';
import { idleFrames } from './lib/page_frames.mjs';

const MIB = 1024 * 1024;
const IDLE_PROBE_MS = 1000;
// The first draft of a large grid stores its whole text, a part at a time.
const WRITE_TIMEOUT_MS = 180000;
const STEP_TIMEOUT_MS = 60000;
// One 60 Hz frame; WebKit's frame clock reads whole milliseconds.
const ONE_FRAME_MS = 17;

// ---- Scripts that run in the page ----

/** Drafts off: every edit still counts, none is ever scheduled to be kept. */
function turnDraftsOff() {
  window.scheduleDraft = function () {};
  return scheduleDraft.toString() === 'function () {}';
}

/**
 * Keeps the page's own draft timer from writing while the draft of one edit
 * is timed: on a slow document the timer could fire before the edit reached
 * the screen, and the timed write would find nothing left to do.
 */
function holdDraftTimer() {
  window.__benchDraftTimer = onDraftTimer;
  window.onDraftTimer = function () {};
}

function releaseDraftTimer() {
  window.onDraftTimer = window.__benchDraftTimer;
}

/**
 * Writes the pending drafts at once (flushDrafts) and times it, with the
 * longest interval between animation frames that overlaps the writing.
 */
async function timeDraftWrite() {
  const frames = [];
  let running = true;
  const frame = (time) => {
    frames.push(time);
    if (running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const pending = pendingDrafts.size;
  // The page keeps only its latest stretches: the list is emptied, and read after.
  draftWorkTimes.length = 0;
  const began = performance.now();
  const ok = await flushDrafts();
  const ended = performance.now();
  const longestWork = Math.max(0, ...draftWorkTimes);
  // The frame that closes the interval the writing ended in.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  running = false;
  let longestGap = 0;
  for (let i = 1; i < frames.length; i++) {
    if (frames[i] >= began && frames[i - 1] <= ended) longestGap = Math.max(longestGap, frames[i] - frames[i - 1]);
  }
  return { ms: ended - began, ok, pending, longestGap, longestWork };
}

/** Times every draft write from here on, as the page's own timer starts them. */
function watchDraftWrites() {
  const write = writePendingDrafts;
  const times = (window.__benchDraftWrites = []);
  draftWorkTimes.length = 0;
  window.writePendingDrafts = async function () {
    const began = performance.now();
    try {
      return await write.apply(this, arguments);
    } finally {
      times.push(performance.now() - began);
    }
  };
}

function draftState() {
  return {
    drafted: draftedTabs.size,
    pending: pendingDrafts.size,
    writes: window.__benchDraftWrites ?? null,
    // The page keeps its latest few hundred; a key series makes far fewer.
    work: typeof draftWorkTimes === 'undefined' ? null : draftWorkTimes.slice(),
  };
}

// ---- One run ----

function firstLine(error) {
  return String(error?.message ?? error).split('\n')[0];
}

async function runOnce(input, draftsOn, { presses, log }) {
  const label = `${input.name} drafts ${draftsOn ? 'on' : 'off'}`;
  const run = { draftsOn, errors: {} };
  let session;
  try {
    session = await AppSession.open({ emptyStorage: true });
  } catch (error) {
    run.errors.open = `app did not start: ${firstLine(error)}`;
    return run;
  }
  try {
    if (!draftsOn && !(await session.js(turnDraftsOff))) throw new Error('scheduleDraft could not be replaced');
    run.open = await measureOpen(session, input);
    await prepareKeys(session);
    const idle = await session.js(idleFrames, [IDLE_PROBE_MS], STEP_TIMEOUT_MS);
    run.idle = { longest: maximum(idle), p50: median(idle) };
    // One edit, and the draft it makes; then one more edit, and its draft.
    if (draftsOn) await session.js(holdDraftTimer);
    for (const step of ['first', 'next']) {
      if ((await pressKeys(session, 1)).length !== 1) throw new Error('the key press did not reach the document');
      if (draftsOn) run[step] = await session.js(timeDraftWrite, [], WRITE_TIMEOUT_MS);
    }
    if (draftsOn) {
      await session.js(releaseDraftTimer);
      await session.js(watchDraftWrites);
    }
    const samples = await pressKeys(session, presses);
    run.keys = keyFigures(samples);
    run.state = await session.js(draftState);
    log(
      `${label}: ${JSON.stringify({ idle: run.idle, first: run.first, next: run.next, keys: run.keys, state: { ...run.state, writes: run.state.writes?.map(Math.round) } })}`,
    );
  } catch (error) {
    run.errors.run = session.abortReason ?? firstLine(error);
    run.timedOut = error instanceof TimeoutError || session.abortReason !== null;
    log(`${label} failed: ${run.errors.run}`);
  } finally {
    await session.close();
  }
  return run;
}

// ---- Figures ----

function inputFigures(input, runs) {
  const group = `Drafts: ${input.label} (${(input.bytes / MIB).toFixed(1)} MiB)`;
  const on = runs.filter((r) => r.draftsOn);
  const off = runs.filter((r) => !r.draftsOn);
  const values = (list, pick) => list.map(pick).filter(Number.isFinite);
  const med = (list, pick) => median(values(list, pick));
  const count = (list, pick) => values(list, pick).length || undefined;
  const failure = (list) => list.map((r) => r.errors.run ?? r.errors.open).find(Boolean) ?? '';
  const ratio = (a, b) => (a === null || b === null || b === 0 ? null : a / b);
  const difference = (a, b) => (a === null || b === null ? null : a - b);

  const p95 = (r) => r.keys?.p95;
  const offP95 = med(off, p95);
  const onP95 = med(on, p95);
  const keysNote = (list) => {
    const worst = maximum(values(list, (r) => r.keys?.worst));
    const keys = values(list, (r) => r.keys?.count);
    return failure(list) || (worst === null ? '' : `worst ${Math.round(worst)} ms; ${Math.min(...keys)} keys a run`);
  };
  const writes = on.flatMap((r) => r.state?.writes ?? []);
  const writesNote = writes.length
    ? `; ${writes.length} drafts written during the keys, longest ${Math.round(maximum(writes))} ms`
    : on.some((r) => r.keys)
      ? '; no draft written during the keys'
      : '';
  const unkept = off.filter((r) => r.state && (r.state.drafted > 0 || r.state.pending > 0)).length;

  const figures = [
    figure(group, 'key → screen p95, drafts off', offP95, 'ms', {
      runs: count(off, p95),
      note: keysNote(off) + (unkept ? `; ${unkept} runs kept drafts all the same` : ''),
    }),
    figure(group, 'key → screen p95, drafts on', onP95, 'ms', {
      runs: count(on, p95),
      note: keysNote(on) + writesNote,
    }),
    figure(group, 'key → screen p95, drafts on − off', difference(onP95, offP95), 'ms', {
      target: { limit: ONE_FRAME_MS, atMost: true },
      note: 'one 60 Hz frame (16.7 ms; the frame clock reads whole ms)',
    }),
    figure(group, 'key → screen p95, drafts on / off', ratio(onP95, offP95), '×'),
  ];
  const idleLongest = med(on, (r) => r.idle?.longest);
  for (const [step, name] of [
    ['first', 'draft after the first edit'],
    ['next', 'draft after one more edit'],
  ]) {
    const written = on.filter((r) => r[step]);
    const notWritten = written.filter((r) => !r[step].ok || r[step].pending === 0).length;
    const gap = med(on, (r) => r[step]?.longestGap);
    figures.push(
      figure(
        group,
        `${name}: write time (flushDrafts)`,
        med(on, (r) => r[step]?.ms),
        'ms',
        {
          runs: count(on, (r) => r[step]?.ms),
          note: written.length ? (notWritten ? `${notWritten} runs had nothing to write or failed` : '') : failure(on),
        },
      ),
      figure(group, `${name}: longest frame interval meanwhile`, gap, 'ms', {
        runs: count(on, (r) => r[step]?.longestGap),
      }),
      figure(group, `${name}: longest frame interval / idle`, ratio(gap, idleLongest), '×'),
      figure(
        group,
        `${name}: longest stretch of draft work`,
        med(on, (r) => r[step]?.longestWork),
        'ms',
        {
          target: { limit: ONE_FRAME_MS, atMost: true },
          runs: count(on, (r) => r[step]?.longestWork),
          note: 'main-thread time the page spent on the draft at once, timed in the page',
        },
      ),
    );
  }
  const work = on.flatMap((r) => r.state?.work ?? []);
  figures.push(
    figure(group, 'during the keys: longest stretch of draft work', maximum(work), 'ms', {
      target: { limit: ONE_FRAME_MS, atMost: true },
      note: work.length ? `${work.length} stretches` : 'none measured',
    }),
  );
  figures.push(
    figure(group, 'longest frame interval, idle (1 s before the first edit)', idleLongest, 'ms', {
      runs: count(on, (r) => r.idle?.longest),
      note: 'the floor of the two ratios above; same app, drafts on',
    }),
  );
  return figures;
}

/**
 * @param {object} options
 * @param {object[]} options.inputs the documents to type in (with paths and sizes)
 * @param {number} options.runs runs of each document with drafts on, and as many with them off
 * @param {number} options.presses keys in each timed series
 */
export async function measureDrafts({ inputs, runs, presses, log }) {
  const results = new Map(inputs.map((input) => [input.name, []]));
  const gaveUp = new Set();
  for (let round = 0; round < runs; round++) {
    // Off before on, then on before off: neither always meets a warmer machine.
    const order = round % 2 === 0 ? [false, true] : [true, false];
    for (const input of inputs) {
      for (const draftsOn of order) {
        const key = `${input.name} ${draftsOn}`;
        if (gaveUp.has(key)) continue;
        log(`${input.name}: drafts ${draftsOn ? 'on' : 'off'}, run ${round + 1} of ${runs}`);
        const run = await runOnce(input, draftsOn, { presses, log });
        results.get(input.name).push(run);
        if (run.timedOut || run.errors.open) gaveUp.add(key);
      }
    }
  }
  return inputs.flatMap((input) => inputFigures(input, results.get(input.name)));
}
