'use strict';
// Opening files as a user does: the toolbar's Open button, with the host's
// chooser answered through its test hook.

const path = require('node:path');

const OPEN_BUTTON = 'button[title="Open File (⌘O)"]';
const FIXTURES = path.join(__dirname, '..', 'fixtures');

function fixturePath(...parts) {
  return path.join(FIXTURES, ...parts);
}

// Opens one file and waits for its tab; returns the new, active tab record.
async function openFile(app, file) {
  const before = await app.js(() => tabCounter);
  app.chooseFile(file);
  await app.click(OPEN_BUTTON);
  await app.waitFor((n) => tabCounter > n, { message: `a tab for ${file}` }, before);
  return app.js(() => getActiveTab());
}

// Opens a file the page must refuse; accepts its message box and returns the text.
async function openRefused(app, file) {
  app.chooseFile(file);
  await app.click(OPEN_BUTTON);
  const text = await app.alertText();
  await app.acceptAlert();
  return text;
}

// What a test checks to see that an open left no trace.
function workspaceState(app) {
  return app.js(() => ({
    tabCounter,
    tabs: tabs.length,
    recent: recentFiles.map((e) => e.name),
    stored: localStorage.getItem('nolvi_recent'),
  }));
}

module.exports = { OPEN_BUTTON, FIXTURES, fixturePath, openFile, openRefused, workspaceState };
