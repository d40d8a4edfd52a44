'use strict';
// The app under WebDriver: one session reused across a file's tests, a fresh
// page for each test, and the helpers the tests speak in (script, keys,
// dialogs, the file chooser, downloads, the host's events, the X window).

const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { By, Key } = require('selenium-webdriver');
const { getContext, getDriver, BINARIES } = require('./context');

const START_ADDRESS = 'nolvi://localhost';
const DEFAULT_WAIT_MS = 10000;
const POLL_MS = 50;
// How long an action waits for the page to open a chooser a test has answered.
const CHOOSER_WAIT_MS = 2000;

const KEY_NAMES = {
  ctrl: Key.CONTROL, control: Key.CONTROL, shift: Key.SHIFT, alt: Key.ALT, meta: Key.META,
  enter: Key.ENTER, return: Key.RETURN, escape: Key.ESCAPE, esc: Key.ESCAPE, tab: Key.TAB,
  backspace: Key.BACK_SPACE, delete: Key.DELETE, space: Key.SPACE, home: Key.HOME, end: Key.END,
  pageup: Key.PAGE_UP, pagedown: Key.PAGE_DOWN,
  left: Key.ARROW_LEFT, right: Key.ARROW_RIGHT, up: Key.ARROW_UP, down: Key.ARROW_DOWN,
  f2: Key.F2,
};
const MODIFIERS = new Set([Key.CONTROL, Key.SHIFT, Key.ALT, Key.META]);

function keyOf(name) {
  const known = KEY_NAMES[name.toLowerCase()];
  if (known) return known;
  if ([...name].length === 1) return name;
  throw new Error(`unknown key "${name}"`);
}

// The script that runs `source` (a function's text) in the page with the
// arguments; a returned promise is awaited, and a thrown error comes back with
// the page's message. The text is built here, not evaluated in the page: the
// page's content security policy refuses eval, but not WebDriver's own scripts.
function callInPage(source) {
  return `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    Promise.resolve().then(() => (${source}).apply(null, args)).then(
      (value) => done({ value: value === undefined ? null : value }),
      (e) => done({ error: e instanceof Error ? e.name + ': ' + e.message : String(e) }));`;
}

async function waitUntil(check, { timeoutMs = DEFAULT_WAIT_MS, message = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${message}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(POLL_MS);
  }
}

class App {
  constructor(ctx) {
    this.ctx = ctx;
    this.env = ctx.env;
    this.x11 = ctx.x11;
    this.driver = null;
    this.eventsOffset = 0;
    this.pendingChoice = null;
    this.chooserArmed = false;
    this.chooserRequests = [];
  }

  // --- lifecycle --------------------------------------------------------

  async start() {
    const wd = await getDriver();
    fs.rmSync(path.join(this.env.status, 'app.exit'), { force: true });
    this.driver = await wd.createSession(BINARIES.exitRecorder);
    await this.driver.manage().setTimeouts({ script: 30000, pageLoad: 30000, implicit: 0 });
    await this.driver.get(START_ADDRESS);
  }

  // Ends the session; the app is gone afterwards (ended by the driver if it
  // had not ended by itself).
  async stop() {
    if (!this.driver) return;
    const session = this.driver;
    this.driver = null;
    try {
      await session.quit();
    } catch {
      // the app may have ended on its own: the session is then already gone
    }
    const pid = this.pid();
    if (pid && (await this.waitForExit({ timeoutMs: 5000, quiet: true })) === null) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // ended meanwhile
      }
    }
  }

  // Ends the app as a crash would, and starts it again on the same data.
  async killAndRestart() {
    process.kill(this.pid(), 'SIGKILL');
    await this.waitForExit();
    await this.restartApp({ keepData: true });
  }

  // Starts the app again. keepData: keep the web view's storage (local storage
  // survives, as across a user's restart); otherwise start from no data.
  async restartApp({ keepData = true } = {}) {
    await this.stop();
    if (!keepData) this.env.wipeAppData();
    await this.start();
  }

  // Whether the app process is still running.
  alive() {
    return this.driver !== null && this.exitStatus() === null;
  }

  // A fresh page: the start address loaded again, local storage emptied first
  // when asked, host events and (when asked) the download folder cleared.
  async reload({ clearStorage = true, clearDownloads = true } = {}) {
    if (this.env.downloadFolder !== this.env.downloads) {
      this.env.setDownloadFolder(this.env.downloads);
      await this.stop();
    }
    if (!this.alive()) {
      await this.stop();
      await this.start();
    }
    // Dialogs left open by an earlier test would block every command.
    try {
      await this.driver.switchTo().alert().dismiss();
    } catch {
      // none open
    }
    if (clearStorage) {
      await this.driver.executeScript('localStorage.clear()');
      // Drafts of unsaved documents would be offered to the next page.
      await this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        Promise.resolve(typeof discardAllDrafts === 'function' && discardAllDrafts()).then(() => done(), () => done());`);
    }
    if (clearDownloads) this.clearDownloads();
    await this.driver.get(START_ADDRESS);
    this.clearEvents();
    this.pendingChoice = null;
    this.chooserArmed = false;
    this.chooserRequests = [];
  }

  pid() {
    try {
      return Number(fs.readFileSync(path.join(this.env.status, 'app.pid'), 'utf8'));
    } catch {
      return null;
    }
  }

  // The app's exit status, or null while it runs.
  exitStatus() {
    try {
      return Number(fs.readFileSync(path.join(this.env.status, 'app.exit'), 'utf8'));
    } catch {
      return null;
    }
  }

  async waitForExit({ timeoutMs = DEFAULT_WAIT_MS, quiet = false } = {}) {
    try {
      await waitUntil(() => this.exitStatus() !== null, { timeoutMs, message: 'the app to end' });
    } catch (e) {
      if (quiet) return null;
      throw e;
    }
    return this.exitStatus();
  }

  // What the app wrote to stdout and stderr, for diagnosing a failure.
  log() {
    try {
      return fs.readFileSync(path.join(this.env.status, 'app.log'), 'utf8');
    } catch {
      return '';
    }
  }

  // --- the page ---------------------------------------------------------

  // Runs a function in the page: js(() => document.title), js((a, b) => a + b, 1, 2).
  // Async functions are awaited. Arguments and results are JSON-like values or elements.
  async js(fn, ...args) {
    const source = typeof fn === 'function' ? fn.toString() : `function () { ${fn} }`;
    await this.armChooser();
    const result = await this.driver.executeAsyncScript(callInPage(source), ...args);
    await this.answerChooser(0);
    if (result && result.error !== undefined) throw new Error(`in page: ${result.error}`);
    return result.value;
  }

  // Runs `fn` in the page on a later turn and returns at once: for actions that
  // open a blocking dialog (alert, confirm, prompt) which the test then answers.
  async later(fn, ...args) {
    await this.armChooser();
    await this.driver.executeScript(
      `const args = Array.prototype.slice.call(arguments);
       setTimeout(() => { window.__later = (${fn}).apply(null, args); }, 0);`,
      ...args);
  }

  // What the function given to later() returned (null until it has).
  async laterResult() {
    return this.driver.executeScript('return window.__later === undefined ? null : window.__later');
  }

  // Polls a page function until it returns a truthy value, and returns that value.
  async waitFor(fn, { timeoutMs = DEFAULT_WAIT_MS, message } = {}, ...args) {
    return waitUntil(() => this.js(fn, ...args), { timeoutMs, message: message || fn.toString() });
  }

  $(css) {
    return this.driver.findElement(By.css(css));
  }

  $$(css) {
    return this.driver.findElements(By.css(css));
  }

  async click(css) {
    await this.withChooser(() => this.$(css).click());
  }

  async text(css) {
    return this.$(css).getText();
  }

  // Presses keys in the page as WebDriver actions: press('ctrl+s'), press('Enter'),
  // press('ctrl+shift+z'). These reach the page only, never the host's accelerators.
  async press(combo) {
    const keys = combo.split('+').map((k) => keyOf(k === '' ? '+' : k));
    const mods = keys.filter((k) => MODIFIERS.has(k));
    const rest = keys.filter((k) => !MODIFIERS.has(k));
    let actions = this.driver.actions();
    for (const m of mods) actions = actions.keyDown(m);
    for (const k of rest) actions = actions.keyDown(k).keyUp(k);
    for (const m of mods.reverse()) actions = actions.keyUp(m);
    await this.withChooser(() => actions.perform());
  }

  // Types text into whatever has the focus in the page.
  async type(text) {
    await this.withChooser(() => this.driver.actions().sendKeys(text).perform());
  }

  async screenshot(file) {
    await this.x11.screenshot(file);
  }

  // --- script dialogs ---------------------------------------------------

  async waitForAlert({ timeoutMs = DEFAULT_WAIT_MS } = {}) {
    return waitUntil(async () => this.driver.switchTo().alert(), { timeoutMs, message: 'a dialog' });
  }

  async alertText() {
    return (await this.waitForAlert()).getText();
  }

  // Accepts the open alert, confirm or prompt; for a prompt, `text` replaces
  // what the field holds.
  async acceptAlert(text) {
    const alert = await this.waitForAlert();
    if (text !== undefined) await alert.sendKeys(text);
    await alert.accept();
  }

  async dismissAlert() {
    await (await this.waitForAlert()).dismiss();
  }

  // --- file chooser -----------------------------------------------------
  // Under WebDriver, WebKit answers a page's file chooser itself (it cancels
  // it unless the driver has files for it) and never asks the host. So the
  // harness notes which file input the page opens and hands it the files
  // through the driver, as a user's choice in the chooser would.

  // Answers the next file chooser the page opens: absolute paths, or 'cancel'.
  // Call it before the action that opens the chooser (app.click, app.press,
  // app.hostKey…); that action then waits for the chooser and answers it.
  chooseFile(answer) {
    this.pendingChoice = answer === 'cancel' ? 'cancel' : [].concat(answer).map((p) => path.resolve(p));
    this.chooserArmed = false;
  }

  // Hands files to a file input directly: setInputFiles('#fileInput', path | [paths]).
  async setInputFiles(css, paths) {
    await this.$(css).sendKeys([].concat(paths).map((p) => path.resolve(p)).join('\n'));
  }

  async armChooser() {
    if (!this.pendingChoice || this.chooserArmed) return;
    await this.driver.executeScript(`
      if (!window.__e2eChooser) {
        const requests = [];
        window.__e2eChooser = requests;
        for (const method of ['click', 'showPicker']) {
          const original = HTMLInputElement.prototype[method];
          if (!original) continue;
          HTMLInputElement.prototype[method] = function () {
            if (this.type === 'file') requests.push(this);
            return original.apply(this, arguments);
          };
        }
      }`);
    this.chooserArmed = true;
  }

  // Answers a chooser the page has opened; waits up to `timeoutMs` for one.
  async answerChooser(timeoutMs) {
    if (!this.pendingChoice || !this.chooserArmed) return;
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      let input;
      try {
        input = await this.driver.executeScript('return (window.__e2eChooser || []).shift() || null');
      } catch {
        return; // a dialog is open; the chooser comes later, if at all
      }
      if (input) {
        const answer = this.pendingChoice;
        this.pendingChoice = null;
        this.chooserRequests.push(await this.driver.executeScript('return { multiple: arguments[0].multiple, accept: arguments[0].accept }', input));
        if (answer !== 'cancel') await input.sendKeys(answer.join('\n'));
        return;
      }
      if (Date.now() >= deadline) return;
      await sleep(POLL_MS);
    }
  }

  // Runs a page action with the pending chooser answer in place.
  async withChooser(action) {
    await this.armChooser();
    const result = await action();
    await this.answerChooser(CHOOSER_WAIT_MS);
    return result;
  }

  // Writes a file for the page to open; returns its absolute path.
  fixture(name, content) {
    const file = path.join(this.env.fixtures, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, content);
    return file;
  }

  // --- host events ------------------------------------------------------

  clearEvents() {
    this.eventsOffset = fs.statSync(this.env.eventsFile).size;
  }

  // The events the host reported since the last clearEvents() (each test starts clear).
  readEvents() {
    const fd = fs.openSync(this.env.eventsFile, 'r');
    try {
      const size = fs.fstatSync(fd).size;
      const buffer = Buffer.alloc(Math.max(0, size - this.eventsOffset));
      fs.readSync(fd, buffer, 0, buffer.length, this.eventsOffset);
      return buffer
        .toString('utf8')
        .split('\n')
        .filter((line) => line.trim())
        .map((line) => JSON.parse(line));
    } finally {
      fs.closeSync(fd);
    }
  }

  // Waits for an event: waitForEvent('download-finished') or waitForEvent((e) => ...).
  async waitForEvent(pred, { timeoutMs = DEFAULT_WAIT_MS } = {}) {
    const match = typeof pred === 'function' ? pred : (e) => e.event === pred;
    return waitUntil(() => this.readEvents().find(match), { timeoutMs, message: `host event ${pred}` });
  }

  // --- downloads --------------------------------------------------------

  // Names in the download folder.
  downloads() {
    try {
      return fs.readdirSync(this.env.downloadFolder).sort();
    } catch {
      return [];
    }
  }

  clearDownloads() {
    fs.rmSync(this.env.downloads, { recursive: true, force: true });
    fs.mkdirSync(this.env.downloads, { recursive: true });
  }

  // Waits until the host reports `name` written in the download folder; returns
  // { path, bytes, text }.
  async waitForDownload(name, { timeoutMs = DEFAULT_WAIT_MS } = {}) {
    const event = await this.waitForEvent(
      (e) => (e.event === 'download-finished' && path.basename(e.path) === name) || (e.event === 'download-failed' && e.name === name),
      { timeoutMs },
    );
    if (event.event === 'download-failed') throw new Error(`download of ${name} failed: ${event.reason}`);
    const bytes = fs.readFileSync(event.path);
    return { path: event.path, bytes, text: bytes.toString('utf8') };
  }

  // --- the X window -----------------------------------------------------

  // The app's top-level window id.
  async window() {
    return this.x11.findWindow({ pid: this.pid() });
  }

  // Presses a key combination at the window level, through the host's accelerators.
  async hostKey(combo) {
    const id = await this.window();
    await this.withChooser(() => this.x11.key(id, combo));
  }
}

// Registers the hooks that give the tests of the enclosing suite (or file) an
// app: started once, a fresh page before each test, stopped at the end.
// Options: clearStorage (default true), clearDownloads (default true).
function useApp(options = {}) {
  const { before, after, beforeEach } = require('node:test');
  const app = new Proxy({}, {
    get(_, prop) {
      if (!useApp.current) throw new Error('the app is used before it started');
      const value = useApp.current[prop];
      return typeof value === 'function' ? value.bind(useApp.current) : value;
    },
  });
  before(async () => {
    useApp.current = new App(await getContext());
    await useApp.current.start();
  });
  beforeEach(async () => {
    await useApp.current.reload(options);
  });
  after(async () => {
    if (useApp.current) await useApp.current.stop();
    useApp.current = null;
  });
  return app;
}
useApp.current = null;

module.exports = { App, useApp, waitUntil, START_ADDRESS };
