'use strict';
// What one test file's process shares: the X display (the runner's, or one of
// its own when a file is run alone), its test environment, the X tools and the
// WebKitWebDriver process. Made on first use, torn down when the process ends.

const os = require('node:os');
const path = require('node:path');
const { startDisplay } = require('./display');
const { makeEnvironment, REPO_ROOT } = require('./environment');
const { X11 } = require('./x11');
const { Driver } = require('./driver');

const BUILD_DIR = process.env.NOLVI_E2E_BUILD_DIR || path.join(REPO_ROOT, 'build');
const BINARIES = {
  shipped: path.join(BUILD_DIR, 'host', 'nolvi'),
  automation: path.join(BUILD_DIR, 'host', 'nolvi-automation'),
  // The page as the build assembled it from page/, before it went into the page table.
  page: path.join(BUILD_DIR, 'host', 'page', 'index.html'),
  exitRecorder: path.join(REPO_ROOT, 'e2e', 'tools', 'record-exit.sh'),
};

let shared = null;
let ownDisplay = null;
let driver = null;

function testFile() {
  return process.argv[1] || 'session';
}

async function getContext() {
  if (shared) return shared;
  let display = process.env.NOLVI_E2E_DISPLAY;
  if (!display) {
    ownDisplay = await startDisplay();
    display = ownDisplay.display;
  }
  const env = makeEnvironment(testFile());
  shared = { display, env, x11: new X11(display, path.join(env.root, 'tools')), binaries: BINARIES };
  return shared;
}

async function getDriver() {
  const ctx = await getContext();
  if (!driver) driver = await Driver.start(ctx.env.automationVars(ctx.display, BINARIES.automation));
  return driver;
}

function teardown() {
  if (driver) driver.stop();
  driver = null;
  if (ownDisplay) ownDisplay.stop();
  ownDisplay = null;
  shared = null;
}

process.on('exit', teardown);
// A signal ends the process without its exit handlers: stop the driver and
// the display first, or they outlive the run.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.once(signal, () => {
    teardown();
    process.exit(128 + os.constants.signals[signal]);
  });
}

module.exports = { getContext, getDriver, teardown, BINARIES };
