'use strict';
// Runs the end-to-end tests under one private X display and one temporary
// root for the whole run: node e2e/run.js [test files…] (default: all of e2e/).
// Test files run one at a time; each gets its own folders under the root.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startDisplay } = require('./lib/display');

// Long enough for a file of tests on a loaded two-core machine; a hang still ends the run.
const TEST_TIMEOUT_MS = 300000;

async function main() {
  const files = process.argv.slice(2);
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nolvi-e2e-'));
  const display = await startDisplay();
  const child = spawn(
    process.execPath,
    [
      '--test',
      ...(process.env.E2E_ONLY ? ['--test-only'] : []),
      '--test-concurrency=1',
      `--test-timeout=${TEST_TIMEOUT_MS}`,
      // The TAP report; each file's time (lib/file-times.mjs) goes to stderr, so that the
      // report's summary stays the last lines of stdout.
      '--test-reporter=tap',
      '--test-reporter-destination=stdout',
      `--test-reporter=${path.join(__dirname, 'lib', 'file-times.mjs')}`,
      '--test-reporter-destination=stderr',
      ...(files.length ? files : [__dirname]),
    ],
    {
      stdio: 'inherit',
      env: { ...process.env, DISPLAY: display.display, NOLVI_E2E_DISPLAY: display.display, NOLVI_E2E_ROOT: root },
    },
  );
  const stop = () => child.kill('SIGTERM');
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  const status = await new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? (signal ? 1 : 0))));
  display.stop();
  if (status === 0) {
    fs.rmSync(root, { recursive: true, force: true });
  } else {
    console.error(`e2e: the run's folders (app logs, downloads, events) are kept in ${root}`);
  }
  process.exit(status);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
