'use strict';
// The folders and environment one test file runs the app with: its own HOME
// and XDG folders under the run's temporary root, so no test sees the user's
// data or another file's, and the files through which the test-only host
// answers the file chooser and reports what it did.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const REPO_ROOT = path.resolve(__dirname, '..', '..');

function userDirsFile(downloadFolder) {
  return `XDG_DOWNLOAD_DIR="${downloadFolder}"\n`;
}

class TestEnvironment {
  constructor(root) {
    this.root = root;
    this.home = path.join(root, 'home');
    this.configHome = path.join(root, 'config');
    this.dataHome = path.join(root, 'data');
    this.cacheHome = path.join(root, 'cache');
    this.downloads = path.join(root, 'downloads');
    this.fixtures = path.join(root, 'fixtures');
    this.status = path.join(root, 'status');
    this.chooserFile = path.join(root, 'chooser-answer');
    this.eventsFile = path.join(root, 'events.jsonl');
    for (const dir of [this.home, this.configHome, this.dataHome, this.cacheHome, this.downloads, this.fixtures, this.status]) {
      fs.mkdirSync(dir, { recursive: true });
    }
    fs.writeFileSync(this.eventsFile, '');
    this.setDownloadFolder(this.downloads);
  }

  // Names the folder GLib reports as the download folder. The app reads it at
  // start, so it takes effect at the next (re)start.
  setDownloadFolder(folder) {
    this.downloadFolder = folder;
    fs.writeFileSync(path.join(this.configHome, 'user-dirs.dirs'), userDirsFile(folder));
  }

  // Removes the web view's stored data (local storage and the rest) of this
  // file's app. The cache is left: a web process that is still ending may be
  // writing to it, and it holds nothing a page can see.
  wipeAppData() {
    fs.rmSync(this.dataHome, { recursive: true, force: true, maxRetries: 5 });
    fs.mkdirSync(this.dataHome, { recursive: true });
  }

  // The environment of every process that runs the app.
  vars(display) {
    return {
      ...process.env,
      DISPLAY: display,
      HOME: this.home,
      XDG_CONFIG_HOME: this.configHome,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_RUNTIME_DIR: this.ensureRuntimeDir(),
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
    };
  }

  // The test-only variables of the automation binary, on top of vars().
  automationVars(display, appBinary) {
    return {
      ...this.vars(display),
      NOLVI_TEST_CHOOSER: this.chooserFile,
      NOLVI_TEST_EVENTS: this.eventsFile,
      NOLVI_E2E_APP: appBinary,
      NOLVI_E2E_STATUS_DIR: this.status,
    };
  }

  ensureRuntimeDir() {
    const dir = path.join(this.root, 'runtime');
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    return dir;
  }
}

// The folder under which this process keeps its environments: the run's root
// when the runner made one, else a fresh temporary folder.
function makeEnvironment(testFile) {
  const runRoot = process.env.NOLVI_E2E_ROOT || fs.mkdtempSync(path.join(os.tmpdir(), 'nolvi-e2e-'));
  const name = `${path.basename(testFile || 'session', '.js')}-${process.pid}`;
  return new TestEnvironment(fs.mkdtempSync(path.join(runRoot, `${name}-`)));
}

module.exports = { TestEnvironment, makeEnvironment, REPO_ROOT };
