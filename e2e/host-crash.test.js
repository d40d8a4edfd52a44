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
const path = require('node:path');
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

// Waits until the window shows what `expected` (a capture) shows.
// A page loaded again after a crash can take a while on a loaded machine.
const RELOAD_WAIT_MS = 30000;

async function waitToShow(run, expected, message) {
  await waitUntil(async () => (await run.x11.differingPixels(await run.capture(), expected)) < SAME_PAGE_PIXELS, {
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

describe('when the web process ends', () => {
  it('loads the page again, with its welcome screen: the window is not left blank', async () => {
    const run = await startApp();
    try {
      await sleep(1500);
      const welcome = await run.capture();
      const ended = await killWebProcess(run);
      assert.deepEqual([ended.reason, ended.recovery], ['crashed', 'reload']);
      await waitToShow(run, welcome, 'the welcome screen again');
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
