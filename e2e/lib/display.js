'use strict';
// A private X display for the tests: Xvfb on a display number it picks itself,
// with openbox on it, because only a window manager honours size hints and
// turns a close request into WM_DELETE_WINDOW the way a user's click does.

const { spawn, execFileSync } = require('node:child_process');
const { setTimeout: sleep } = require('node:timers/promises');

const SCREEN = '1920x1080x24';
const START_TIMEOUT_MS = 15000;

function readDisplayNumber(xvfb) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not report a display')), START_TIMEOUT_MS);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended early with status ${code}`));
    });
  });
}

function windowManagerRunning(display) {
  try {
    const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
    return out.includes('window id');
  } catch {
    return false;
  }
}

// Starts Xvfb and openbox; resolves to { display, stop() }.
async function startDisplay() {
  // -displayfd makes Xvfb choose a free display itself: other runs may be using
  // the usual numbers on the same machine.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = `:${await readDisplayNumber(xvfb)}`;
  // A test process that made its own display ends when its tests do.
  xvfb.unref();
  xvfb.stdio[3].unref();
  xvfb.stdio[3].removeAllListeners('data');

  const wm = spawn('openbox', ['--sm-disable'], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  });
  wm.unref();
  const deadline = Date.now() + START_TIMEOUT_MS;
  while (!windowManagerRunning(display)) {
    if (Date.now() > deadline) throw new Error('openbox did not start');
    await sleep(50);
  }

  let stopped = false;
  const stop = () => {
    if (stopped) return;
    stopped = true;
    wm.kill('SIGTERM');
    xvfb.kill('SIGTERM');
  };
  return { display, stop };
}

module.exports = { startDisplay };
