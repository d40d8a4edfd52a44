'use strict';
// The shipped executable, started directly as a user starts it (no WebDriver,
// no test-only variables), for what only the real program can show: how it
// ends when its window is closed or the user quits. The test build can be
// started the same way, for its host events.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { getContext, BINARIES } = require('./context');

// Starts build/host/nolvi and waits for its window. Resolves to
// { pid, window, exited: Promise<{ code, signal }>, kill(), events(), openWindow(action, name) }.
// Options: testBuild starts the test build instead, which runs as shipped
// without WebDriver but reports its host events (events() reads them); env
// adds variables to the environment.
async function launchShippedApp({ testBuild = false, env = {} } = {}) {
  const ctx = await getContext();
  const binary = testBuild ? BINARIES.automation : BINARIES.shipped;
  const vars = { ...ctx.env.vars(ctx.display), ...env };
  if (testBuild) {
    fs.writeFileSync(ctx.env.eventsFile, '');
    vars.NOLVI_TEST_EVENTS = ctx.env.eventsFile;
  }
  const proc = spawn(binary, [], { env: vars, stdio: ['ignore', 'ignore', 'pipe'] });
  const events = () =>
    fs
      .readFileSync(ctx.env.eventsFile, 'utf8')
      .split('\n')
      .filter((line) => line.trim())
      .map((line) => JSON.parse(line));
  let stderr = '';
  proc.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  const kill = () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
  };
  process.on('exit', kill);
  try {
    const window = await ctx.x11.findWindow({ pid: proc.pid });
    // Repeats `action` (a key or a click) until a window of the app titled
    // `name` shows, and gives its id: the page may still be loading when the
    // window first shows, and a key it has not yet seen opens nothing.
    const openWindow = async (action, name, { timeoutMs = 30000 } = {}) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        await action();
        try {
          return await ctx.x11.findWindow({ pid: proc.pid, name, timeoutMs: 2500 });
        } catch (e) {
          if (Date.now() > deadline) throw e;
        }
      }
    };
    return { pid: proc.pid, window, exited, kill, events, openWindow, x11: ctx.x11 };
  } catch (e) {
    kill();
    throw new Error(`${e.message}; app stderr: ${stderr}`);
  }
}

module.exports = { launchShippedApp };
