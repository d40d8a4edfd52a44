// Crash loss: a session types at a steady pace into a plain-text note, real
// key presses through the X server (xdotool, XTEST), and at a random moment
// (seeded) the app, or only its web process, is killed with SIGKILL. The app
// is then started again on the same data folder, Restore is clicked, and the
// note's text is compared with what was typed: every key pressed more than
// two seconds before the kill must be there, in order.
//
// WebDriver's session ends with the web process, and no driver can follow the
// host's reload of the page. So after a web process is killed, the host's
// reload is only observed (its page-process-ended event and a new web
// process), then the app is ended and Restore is clicked in a fresh session
// on the same data, as after a killed app. Each session that restores one
// note types the next, so a kill costs one start of the app.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';

import { TimeoutError, withTimeout } from './lib/app_session.mjs';
import { lossOfKill, normaliseNoteText, seededRandom, textToType } from './lib/crash_loss.mjs';
import { endTree, isAlive, processTree } from './lib/processes.mjs';
import { figure } from './lib/report.mjs';
import { maximum, median } from './lib/stats.mjs';

const require = createRequire(import.meta.url);
const { App, getContext, webProcessesOf } = require('../e2e/lib/index.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// About 9 keys a second, a steady typist.
const KEY_INTERVAL_MS = 110;
const TYPING_MS = { least: 3000, most: 10000 };
// Keys pressed longer ago than this before a kill must survive it.
const GRACE_MS = 2000;
const START_TIMEOUT_MS = 60000;
const STEP_TIMEOUT_MS = 20000;
// How long the processes of a killed app get to end by themselves before
// they are killed too, and how long the reloaded page gets to load.
const LEFTOVER_WAIT_MS = 5000;
const RELOAD_SETTLE_MS = 1000;

const KINDS = {
  app: { group: 'Crash loss: app killed (SIGKILL to the host process)', verb: 'app' },
  web: { group: 'Crash loss: web process killed (the host reloads the page)', verb: 'web process' },
};

// ---- Scripts that run in the page ----

/** How many stored drafts belong to earlier runs of the page, i.e. are offered. */
async function draftsOfEarlierRuns() {
  const records = await draftTransaction('readonly', (stores, setResult) => {
    stores.drafts.getAll().onsuccess = (event) => setResult(event.target.result);
  });
  return (records || []).filter((record) => record && record.run !== draftRun.id).length;
}

/** The offer's title once it is on screen. */
function offerOnScreen() {
  return draftElements.offer.getClientRects().length > 0 && draftElements.title.textContent;
}

/** Once Restore has brought the tabs back: the active tab's text as its file would hold it. */
function restoredNote() {
  if (draftOfferBusy || tabs.length === 0) return null;
  const tab = getActiveTab();
  return { tabs: tabs.length, name: tab.name, type: tab.type, text: textFileText(tab) };
}

/** Closes every tab and deletes every draft, then opens an empty plain-text note with the caret in it. */
async function freshNote() {
  for (const tab of tabs.slice()) removeTab(tab);
  await discardAllDrafts();
  newDocument('txt');
  const editor = document.querySelector('.editor-content');
  editor.focus();
  return document.activeElement === editor;
}

function noteHasKeyboard() {
  return document.hasFocus() && document.activeElement?.classList.contains('editor-content');
}

// ---- Keys ----

/**
 * One xdotool for a whole series of keys, fed commands on its standard input
 * (starting one for each key costs more than the pace allows on a busy
 * machine). After each key it reports where the pointer is, which takes an
 * answer from the X server: once that report is back, the server has the key.
 */
class KeyPresser {
  constructor(display) {
    this.waiting = [];
    this.process = spawn('xdotool', ['-'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    let buffered = '';
    this.process.stdout.on('data', (chunk) => {
      buffered += chunk;
      for (let end = buffered.indexOf('\n'); end >= 0; end = buffered.indexOf('\n')) {
        buffered = buffered.slice(end + 1);
        this.waiting.shift()?.resolve();
      }
    });
    this.process.stdin.on('error', () => {});
    this.process.on('exit', () => {
      for (const waiting of this.waiting.splice(0)) waiting.reject(new Error('xdotool ended'));
    });
  }

  /** Presses and releases the key of a lower-case letter or a space. */
  press(char) {
    if (!/^[a-z ]$/.test(char)) throw new Error(`no key for ${JSON.stringify(char)}`);
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.process.stdin.write(`key ${char === ' ' ? 'space' : char}\ngetmouselocation\n`);
    });
  }

  close() {
    this.process.stdin.end();
  }
}

// ---- One app ----

class CrashApp {
  static async start(ctx) {
    const app = new App(ctx);
    const crashApp = new CrashApp(app, ctx);
    try {
      await withTimeout(app.start(), START_TIMEOUT_MS, 'starting the app');
      await app.driver.manage().setTimeouts({ script: STEP_TIMEOUT_MS });
      await crashApp.waitFor(() => !!document.getElementById('welcomeScreen'), 'the welcome screen');
    } catch (error) {
      await crashApp.end();
      throw error;
    }
    return crashApp;
  }

  constructor(app, ctx) {
    this.app = app;
    this.ctx = ctx;
    this.pid = null;
  }

  js(fn, ...args) {
    return withTimeout(this.app.js(fn, ...args), STEP_TIMEOUT_MS, 'a script in the page');
  }

  async waitFor(fn, what, timeoutMs = STEP_TIMEOUT_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.js(fn);
      if (value) return value;
      if (Date.now() > deadline) throw new TimeoutError(`${what}: not within ${Math.round(timeoutMs / 1000)} s`);
      await sleep(50);
    }
  }

  /**
   * Restores what the earlier app left, if anything: { text, tabs, name,
   * takenAt } (when the newest draft offered was taken, as the offer says),
   * or { text: '', none: true }.
   */
  async restore() {
    if ((await this.js(draftsOfEarlierRuns)) === 0) return { text: '', none: true };
    await this.waitFor(offerOnScreen, 'the offer to restore');
    const takenAt = await this.js(() => draftOffer.time);
    await withTimeout(this.app.click('[data-action="restoreDrafts"]'), STEP_TIMEOUT_MS, 'clicking Restore');
    return { ...(await this.waitFor(restoredNote, 'the restored note')), takenAt };
  }

  /** A new empty note with the X keyboard focus on it. */
  async focusNewNote() {
    if (!(await this.js(freshNote))) throw new Error('the new note did not take the focus');
    this.pid = this.app.pid();
    this.window = await this.ctx.x11.findWindow({ pid: this.pid });
    await this.ctx.x11.activate(this.window);
    await this.waitFor(noteHasKeyboard, 'the keyboard focus in the note', 5000);
  }

  /**
   * Types `text` one key at a time at the steady pace until `kill` has been
   * called `typingMs` after the first key. Returns the keys pressed, each with
   * the time xdotool had handed it to the X server, and the time of the kill.
   */
  async typeUntilKilled(text, typingMs, kill) {
    const keys = new KeyPresser(this.ctx.display);
    const typed = [];
    let killedAt = null;
    const began = Date.now();
    const timer = setTimeout(() => {
      killedAt = Date.now();
      kill();
    }, typingMs);
    try {
      for (let i = 0; i < text.length && killedAt === null; i++) {
        const wait = began + i * KEY_INTERVAL_MS - Date.now();
        if (wait > 0) await sleep(wait);
        if (killedAt !== null) break;
        const key = { char: text[i], at: null };
        typed.push(key);
        await keys.press(key.char);
        key.at = Date.now();
      }
      while (killedAt === null) await sleep(10);
    } finally {
      clearTimeout(timer);
      keys.close();
    }
    // A key still on its way when the kill came counts as pressed at the kill.
    for (const key of typed) if (key.at === null || key.at > killedAt) key.at = killedAt;
    return { typed, killedAt };
  }

  /** Ends the app and its driver session, whatever state they are in. */
  async end() {
    const pid = this.app.pid();
    const tree = pid ? processTree(pid) : [];
    if (pid && isAlive(pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
    await this.waitForLeftovers(tree);
    await withTimeout(this.app.stop(), STEP_TIMEOUT_MS, 'ending the session').catch(() => {});
  }

  /** Waits for the processes of an ended app to end by themselves, then kills those left. */
  async waitForLeftovers(tree) {
    const deadline = Date.now() + LEFTOVER_WAIT_MS;
    while (tree.some((p) => isAlive(p.pid)) && Date.now() < deadline) await sleep(50);
    await endTree(tree, { signal: 'SIGKILL', timeoutMs: 2000 });
  }
}

// ---- The kills ----

/** Kills the host process itself; its web and network processes then end on their own. */
function killApp(crashApp) {
  const pid = crashApp.pid;
  const tree = processTree(pid);
  return {
    kill: () => process.kill(pid, 'SIGKILL'),
    after: async () => {
      await crashApp.waitForLeftovers(tree);
      await withTimeout(crashApp.app.stop(), STEP_TIMEOUT_MS, 'ending the session').catch(() => {});
      return {};
    },
  };
}

/** Kills the web process; the host, left running, reloads the page. */
function killWebProcess(crashApp) {
  const pid = crashApp.pid;
  const killed = webProcessesOf(pid);
  crashApp.app.clearEvents();
  return {
    kill: () => {
      for (const web of killed) process.kill(web, 'SIGKILL');
    },
    after: async () => {
      const deadline = Date.now() + STEP_TIMEOUT_MS;
      let ended = null;
      let reloaded = false;
      while (Date.now() < deadline && !(ended && reloaded)) {
        ended ??= crashApp.app.readEvents().find((e) => e.event === 'page-process-ended') ?? null;
        reloaded = webProcessesOf(pid).some((web) => !killed.includes(web));
        await sleep(50);
      }
      if (reloaded) await sleep(RELOAD_SETTLE_MS);
      await crashApp.end();
      return {
        recovery: ended?.recovery ?? 'no page-process-ended event',
        reloaded,
      };
    },
  };
}

// ---- Figures ----

function kindFigures(kind, cycles, settings) {
  const { group } = KINDS[kind];
  const done = cycles.filter((c) => c.kind === kind && c.loss);
  const failed = cycles.filter((c) => c.kind === kind && !c.loss);
  const runs = done.length || undefined;
  const sum = (key) => done.reduce((total, c) => total + c.loss[key], 0);
  const ages = done.map((c) => c.loss.oldestLostAgeMs).filter((age) => age !== null);
  const noOffer = done.filter((c) => c.restored.none).length;
  const draftAges = done.map((c) => c.loss.draftAgeMs).filter(Number.isFinite);
  const unseen = done.map((c) => c.loss.unseenMs).filter(Number.isFinite);
  // The pace the typing kept up (a busy machine slows it), median over the kills.
  const pace = median(
    done
      .filter((c) => c.typed.length > 1)
      .map((c) => (1000 * (c.typed.length - 1)) / (c.typed[c.typed.length - 1].at - c.typed[0].at || 1)),
  );
  const notes = [
    failed.length ? `${failed.length} kills not measured: ${failed[0].error}` : '',
    noOffer ? `${noOffer} restarts offered nothing` : '',
    kind === 'web' ? reloadNote(done) : '',
  ].filter(Boolean);
  return [
    figure(group, 'kills measured', done.length, 'kills', {
      note:
        `of ${settings.kills}; typing ${TYPING_MS.least / 1000}–${TYPING_MS.most / 1000} s, ` +
        `${(1000 / KEY_INTERVAL_MS).toFixed(1)} keys/s asked, ${pace === null ? 'n/a' : pace.toFixed(1)} kept up; seed ${settings.seed}`,
    }),
    figure(
      group,
      `keys pressed > ${GRACE_MS / 1000} s before the kill, missing after Restore`,
      done.length ? sum('missingDue') : null,
      'keys',
      {
        target: { limit: 0, atMost: true },
        runs,
        note: done.length
          ? `total over the kills; ${sum('due')} such keys of ${sum('typed')} pressed`
          : notes.join('; '),
      },
    ),
    figure(
      group,
      'kills that lost such keys',
      done.length ? done.filter((c) => c.loss.missingDue > 0).length : null,
      'kills',
      {
        target: { limit: 0, atMost: true },
        runs,
      },
    ),
    figure(
      group,
      'kills whose note holds keys out of order or never pressed',
      done.length ? done.filter((c) => c.loss.foreign).length : null,
      'kills',
      {
        target: { limit: 0, atMost: true },
        runs,
      },
    ),
    figure(group, 'oldest key lost, pressed before the kill: median', median(ages), 'ms', {
      runs: ages.length || undefined,
      note: ages.length < done.length ? `${done.length - ages.length} kills lost nothing` : '',
    }),
    figure(group, 'oldest key lost, pressed before the kill: worst', maximum(ages), 'ms', {
      target: { limit: GRACE_MS, atMost: true },
      runs: ages.length || undefined,
      note: notes.join('; '),
    }),
    // Why keys were lost: a draft that was old at the kill, or one that was
    // taken in time but before the page had the keys.
    figure(group, 'restored draft, taken before the kill: median', median(draftAges), 'ms', {
      runs: draftAges.length || undefined,
      note: 'the page takes a draft 1 to 1.5 s after a change',
    }),
    figure(group, 'restored draft, taken before the kill: worst', maximum(draftAges), 'ms', {
      runs: draftAges.length || undefined,
    }),
    figure(group, 'key pressed before that draft was taken but not in it: worst', maximum(unseen), 'ms', {
      runs: unseen.length || undefined,
      note: 'how late the page had the keys; 0: every key pressed by then was in it',
    }),
  ];
}

function reloadNote(cycles) {
  const unexpected = cycles.filter((c) => c.after?.recovery !== 'reload' || !c.after?.reloaded);
  if (unexpected.length === 0) return 'the host reloaded the page each time';
  const c = unexpected[0];
  return `${unexpected.length} kills without a reload (${c.after?.recovery}${c.after?.reloaded ? '' : ', no new web process'})`;
}

/**
 * @param {object} options
 * @param {number} options.kills kills of each kind (app, web process)
 * @param {number} options.seed seeds the typing times and the text
 */
export async function measureCrashLoss({ kills, seed, log }) {
  const random = seededRandom(seed);
  const ctx = await getContext();
  ctx.env.wipeAppData();
  // The kinds take turns, so that both meet the same load on the machine.
  const plan = Array.from({ length: 2 * kills }, (_, i) => ({
    kind: i % 2 === 0 ? 'app' : 'web',
    typingMs: Math.round(TYPING_MS.least + random() * (TYPING_MS.most - TYPING_MS.least)),
    text: textToType(random, Math.ceil(TYPING_MS.most / KEY_INTERVAL_MS) + 20),
  }));
  const cycles = [];
  let previous = null;
  for (let i = 0; i <= plan.length; i++) {
    let app = null;
    try {
      app = await CrashApp.start(ctx);
      if (previous) {
        const restored = await app.restore();
        previous.restored = restored;
        previous.loss = lossOfKill({
          typed: previous.typed,
          restored: normaliseNoteText(restored.text),
          killedAt: previous.killedAt,
          graceMs: GRACE_MS,
          draftTakenAt: restored.takenAt ?? null,
        });
        log(
          `crash ${cycles.length}: ${previous.kind} killed after ${previous.typingMs} ms: ${JSON.stringify(previous.loss)}` +
            (restored.tabs > 1 ? ` (${restored.tabs} tabs restored)` : '') +
            (restored.none ? ' (nothing offered)' : ''),
        );
      }
    } catch (error) {
      if (previous) previous.error = firstLine(error);
      log(`crash ${cycles.length}: restart failed: ${firstLine(error)}`);
    }
    previous = null;
    if (i === plan.length) {
      if (app) await app.end();
      break;
    }
    const cycle = { ...plan[i] };
    cycles.push(cycle);
    try {
      if (!app) app = await CrashApp.start(ctx);
      await app.focusNewNote();
      const killer = cycle.kind === 'app' ? killApp(app) : killWebProcess(app);
      const { typed, killedAt } = await app.typeUntilKilled(cycle.text, cycle.typingMs, killer.kill);
      Object.assign(cycle, { typed, killedAt, after: await killer.after() });
      previous = cycle;
    } catch (error) {
      cycle.error = firstLine(error);
      log(`crash ${cycles.length}: ${cycle.kind} cycle failed: ${cycle.error}`);
      if (app) await app.end();
    }
  }
  const settings = { kills, seed };
  return [...kindFigures('app', cycles, settings), ...kindFigures('web', cycles, settings)];
}

function firstLine(error) {
  return String(error?.message ?? error).split('\n')[0];
}
