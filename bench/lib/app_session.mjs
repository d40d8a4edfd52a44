// One run of the test-only host under WebKitWebDriver, on the end-to-end
// harness, with every wait bounded: a page that hangs costs a timeout and a
// killed process tree, never a hung benchmark.

import { createRequire } from 'node:module';

import { endTree, findInTree, processTree, residentMemory } from './processes.mjs';

const require = createRequire(import.meta.url);
const { App, getContext } = require('../../e2e/lib/index.js');
const { teardown } = require('../../e2e/lib/context.js');

const START_TIMEOUT_MS = 60000;
// A page that holds a large file badly can grow its web process past what the
// machine has; the session is ended before it takes the machine down with it.
const MEMORY_LIMIT_MIB = Number(process.env.BENCH_MEMORY_LIMIT_MIB) || 8192;
const WATCH_INTERVAL_MS = 200;
const STOP_TIMEOUT_MS = 15000;
// WebDriver's own limit is set far out: the benchmark's limits below decide.
const DRIVER_SCRIPT_TIMEOUT_MS = 3600000;

export class TimeoutError extends Error {}

/** Resolves or rejects as `promise` does, or rejects with a TimeoutError after `ms`. */
export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new TimeoutError(`${what}: no answer within ${Math.round(ms / 1000)} s`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** The host's next finished download event (a failed one throws), waiting at most `timeoutMs`. */
export async function waitForDownload(app, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const event = app.readEvents().find((e) => e.event === 'download-finished' || e.event === 'download-failed');
    if (event) {
      if (event.event === 'download-failed') throw new Error(`download failed: ${event.reason}`);
      return event;
    }
    if (Date.now() > deadline) throw new Error(`no download within ${Math.round(timeoutMs / 1000)} s`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export class AppSession {
  /**
   * Starts the host with the page loaded and its welcome screen shown.
   * emptyStorage: the web view's stored data (drafts of unsaved documents
   * that earlier runs typed into, among others) is removed first.
   */
  static async open({ emptyStorage = false } = {}) {
    const context = await getContext();
    if (emptyStorage) context.env.wipeAppData();
    const app = new App(context);
    const session = new AppSession(app);
    try {
      await withTimeout(app.start(), START_TIMEOUT_MS, 'starting the app');
      await app.driver.manage().setTimeouts({ script: DRIVER_SCRIPT_TIMEOUT_MS });
      await session.waitFor(() => !!document.getElementById('welcomeScreen'), START_TIMEOUT_MS, 'the welcome screen');
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  constructor(app) {
    this.app = app;
    // Why the session was ended from outside, once it has been.
    this.abortReason = null;
    this.ended = false;
    this.lastPeak = { uiMiB: null, webMiB: null };
    this.watchdog = setInterval(() => this.watchMemory(), WATCH_INTERVAL_MS);
  }

  watchMemory() {
    const peak = this.peakMemory();
    if (peak.webMiB === null) return;
    this.lastPeak = peak;
    const web = this.webPid();
    const current = web ? residentMemory(web).currentMiB : null;
    if (current !== null && current > MEMORY_LIMIT_MIB && !this.abortReason) {
      this.abortReason = `web process passed ${MEMORY_LIMIT_MIB} MiB and was ended`;
      clearInterval(this.watchdog);
      const ui = this.uiPid();
      if (ui) endTree(processTree(ui), { signal: 'SIGKILL' });
    }
  }

  /** Runs a function in the page (awaiting a returned promise) within `timeoutMs`. */
  js(fn, args = [], timeoutMs = 60000) {
    return withTimeout(this.app.js(fn, ...args), timeoutMs, 'a script in the page');
  }

  /** Runs a plain script body in the page (no promise handling) within `timeoutMs`. */
  script(body, args = [], timeoutMs = 60000) {
    return withTimeout(this.app.driver.executeScript(body, ...args), timeoutMs, 'a script in the page');
  }

  /** Polls `fn` in the page until it gives a truthy value; every poll counts against `timeoutMs`. */
  async waitFor(fn, timeoutMs, what, args = []) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const left = deadline - Date.now();
      if (left <= 0) throw new TimeoutError(`${what}: not within ${Math.round(timeoutMs / 1000)} s`);
      const value = await this.js(fn, args, left);
      if (value) return value;
      await new Promise((resolve) => setTimeout(resolve, Math.min(100, left)));
    }
  }

  click(css, timeoutMs = 60000) {
    return withTimeout(this.app.click(css), timeoutMs, `clicking ${css}`);
  }

  uiPid() {
    return this.app.pid();
  }

  webPid() {
    const ui = this.uiPid();
    // The kernel keeps 15 characters of a process name.
    return ui ? (findInTree(ui, 'WebKitWebProces')?.pid ?? null) : null;
  }

  /**
   * Peak resident memory so far of the UI and web processes, in MiB; after
   * the processes have gone, the last peak seen.
   */
  peakMemory() {
    const ui = this.uiPid();
    const web = this.webPid();
    const peak = {
      uiMiB: ui ? residentMemory(ui).peakMiB : null,
      webMiB: web ? residentMemory(web).peakMiB : null,
    };
    return peak.webMiB === null ? this.lastPeak : peak;
  }

  /**
   * Ends the session at once, without asking the app: its whole process tree
   * is killed and the driver, which may still wait on a script stuck in the
   * page, is started afresh for the next session. `reason` becomes the
   * session's abortReason.
   */
  async kill(reason) {
    clearInterval(this.watchdog);
    this.ended = true;
    this.abortReason ??= reason;
    const ui = this.uiPid();
    await endTree(ui ? processTree(ui) : [], { signal: 'SIGKILL' });
    teardown();
  }

  /**
   * Ends the session. When the app does not answer, its whole process tree is
   * killed and the driver is started afresh for the next session.
   */
  async close() {
    if (this.ended) return;
    this.ended = true;
    clearInterval(this.watchdog);
    const ui = this.uiPid();
    const tree = ui ? processTree(ui) : [];
    try {
      await withTimeout(this.app.stop(), STOP_TIMEOUT_MS, 'ending the session');
    } catch {
      await endTree(tree, { signal: 'SIGKILL' });
      teardown();
      return;
    }
    await endTree(tree); // aux processes the app left behind, if any
  }
}
