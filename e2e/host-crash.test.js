'use strict';
// The page's web process ending unexpectedly (here: killed): the host loads
// the page again, and after three ends within a minute says so in the window
// instead of loading it in a loop.
//
// WebDriver ends its session when the page's process ends, so the test build
// runs on its own here, as shipped, reporting its host events; what the window
// shows is read from screen captures, with WebKit's DMA-BUF renderer off so
// that the capture sees the page.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');
const { getContext, launchShippedApp, waitUntil, webProcessesOf } = require('./lib');

// Of a 1280 x 800 view, this many pixels may differ between two captures of
// the same page (anti-aliasing); the welcome screen against a blank view
// differs in far more.
const SAME_PAGE_PIXELS = 2000;

async function startApp() {
  const run = await launchShippedApp({ testBuild: true, env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' } });
  const folder = (await getContext()).env.root;
  let shots = 0;
  run.capture = async () => {
    const file = path.join(folder, `window-${run.pid}-${(shots += 1)}.png`);
    await run.x11.screenshot(file, run.window);
    return file;
  };
  run.webProcesses = () => webProcessesOf(run.pid);
  return run;
}

// The part of a capture above the foot of the window, where the page's notice
// of a restart lies over it.
const FOOT_HEIGHT = 140;

function upperPart(file) {
  const out = file.replace(/\.png$/, '-upper.png');
  const [width, height] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  execFileSync('convert', [file, '-crop', `${width}x${height - FOOT_HEIGHT}+0+0`, '+repage', out]);
  return out;
}

// Waits until the window shows what `expected` (a capture) shows.
// A page loaded again after a crash can take a while on a loaded machine.
const RELOAD_WAIT_MS = 30000;

// Above the foot of the window, where the notice of a restart lies over the page.
async function waitToShow(run, expected, message) {
  await waitUntil(async () => (await run.x11.differingPixels(upperPart(await run.capture()), upperPart(expected))) < SAME_PAGE_PIXELS, {
    message,
    timeoutMs: RELOAD_WAIT_MS,
  });
}

// Kills the page's web process and returns the host's report of its end.
async function killWebProcess(run) {
  const ends = () => run.events().filter((e) => e.event === 'page-process-ended');
  const before = ends().length;
  const pids = await waitUntil(() => run.webProcesses().length && run.webProcesses(), {
    message: 'a web process of the app',
  });
  for (const pid of pids) process.kill(pid, 'SIGKILL');
  return waitUntil(() => ends()[before], { message: 'the host to see the web process end' });
}

// Presses Ctrl+S into the window until the page saves a file, which shows it has
// started again and has a document, and gives the file's text.
async function saveActiveTab(run) {
  const finished = () => run.events().filter((e) => e.event === 'download-finished');
  const before = finished().length;
  await waitUntil(
    async () => {
      if (finished().length > before) return true;
      await run.x11.key(run.window, 'ctrl+s');
      // A press is given a second and a half to save before the next one; a save sooner ends it.
      for (const until = Date.now() + 1500; Date.now() < until && finished().length === before; ) await sleep(100);
      return finished().length > before;
    },
    { message: 'Ctrl+S to save a document', timeoutMs: RELOAD_WAIT_MS },
  );
  return fs.readFileSync(finished()[before].path, 'utf8');
}

describe('when the web process ends', () => {
  it('loads the page again, with its welcome screen and a notice that says what happened', async () => {
    const run = await startApp();
    try {
      await sleep(1500);
      const welcome = await run.capture();
      const ended = await killWebProcess(run);
      assert.deepEqual([ended.reason, ended.recovery], ['crashed', 'reload']);
      await waitToShow(run, welcome, 'the welcome screen again');
      await sleep(500);
      assert.ok(
        (await run.x11.differingPixels(await run.capture(), welcome)) > SAME_PAGE_PIXELS,
        'the notice of the restart is shown over the foot of the page',
      );
    } finally {
      run.kill();
    }
  });

  it('shows the page’s own dark background while the page starts again, never a white view', async () => {
    const run = await startApp();
    try {
      await sleep(1500);
      const { x, y, width, height } = await run.x11.geometry(run.window);
      const view = { x: x + 40, y: y + Math.round(height / 3), width: width - 80, height: Math.round(height / 3) };
      assert.ok((await run.x11.brightness(view)) < 0.3, 'the page is dark to begin with');
      await killWebProcess(run);
      const seen = [];
      const until = Date.now() + 3000;
      while (Date.now() < until) seen.push(await run.x11.brightness(view));
      assert.ok(seen.length >= 5, `${seen.length} captures`);
      assert.ok(Math.max(...seen) < 0.3, `brightness while the page started again: ${seen.map((b) => b.toFixed(2))}`);
    } finally {
      run.kill();
    }
  });

  it('brings back the unsaved documents in their order, with the one that was active shown', async () => {
    const run = await startApp();
    try {
      await sleep(1500);
      for (const word of ['alpha', 'bravo', 'charlie']) {
        await run.x11.key(run.window, 'ctrl+n');
        await sleep(500);
        await run.x11.type(run.window, word);
      }
      await run.x11.key(run.window, 'ctrl+Prior');
      // Drafts are written within a second and a half of an edit.
      await sleep(3000);
      await killWebProcess(run);
      assert.match(await saveActiveTab(run), /bravo/, 'the tab that was active is shown');
      await run.x11.key(run.window, 'ctrl+Prior');
      assert.match(await saveActiveTab(run), /alpha/);
      await run.x11.key(run.window, 'ctrl+Next');
      await run.x11.key(run.window, 'ctrl+Next');
      assert.match(await saveActiveTab(run), /charlie/);
    } finally {
      run.kill();
    }
  });

  it('after three ends within a minute, says the page keeps stopping, and tries again when asked', async () => {
    const run = await startApp();
    try {
      await sleep(1500);
      const welcome = await run.capture();
      for (const expected of ['reload', 'reload', 'stop']) {
        assert.equal((await killWebProcess(run)).recovery, expected);
        if (expected === 'reload') await waitToShow(run, welcome, 'the page loaded again');
      }
      const message = run.events().find((e) => e.event === 'message');
      assert.equal(message.title, 'The page keeps stopping');
      assert.match(message.text, /unsaved work is kept as drafts/);
      await sleep(1000);
      assert.deepEqual(run.webProcesses(), [], 'the page is not loaded again by itself');
      assert.ok((await run.x11.differingPixels(await run.capture(), welcome)) > SAME_PAGE_PIXELS, 'the message is shown');

      await run.x11.key(run.window, 'Return'); // Try Again has the focus
      await waitToShow(run, welcome, 'the page loaded again on Try Again');
    } finally {
      run.kill();
    }
  });
});
