'use strict';
// The shipped executable, started directly as a user starts it (no WebDriver,
// no test-only variables), for what only the real program can show: how it
// ends when its window is closed or the user quits.

const { spawn } = require('node:child_process');
const { getContext, BINARIES } = require('./context');

// Starts build/host/nolvi and waits for its window. Resolves to
// { pid, window, exited: Promise<{ code, signal }>, kill() }.
async function launchShippedApp() {
  const ctx = await getContext();
  const proc = spawn(BINARIES.shipped, [], { env: ctx.env.vars(ctx.display), stdio: ['ignore', 'ignore', 'pipe'] });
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
    return { pid: proc.pid, window, exited, kill, x11: ctx.x11 };
  } catch (e) {
    kill();
    throw new Error(`${e.message}; app stderr: ${stderr}`);
  }
}

module.exports = { launchShippedApp };
