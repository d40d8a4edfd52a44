'use strict';
// Opening files as a user does: the toolbar's Open button, then a file handed
// to the page's file input. Under WebDriver, WebKit answers a page's chooser
// itself and never asks the host, so the file comes through the driver's
// send-keys on the input rather than through the host's chooser hook.

const path = require('node:path');

const OPEN_BUTTON = '#openButton';
const FIXTURES = path.join(__dirname, '..', 'fixtures');

function fixturePath(...parts) {
  return path.join(FIXTURES, ...parts);
}

// Hands `file` to the page's file input, whose change handler an earlier
// openFile() (Open button, Ctrl+O) must have installed.
async function chooseFile(app, file) {
  await app.$('#fileInput').sendKeys(file);
}

// Opens one file and waits for its tab; returns the new, active tab record.
async function openFile(app, file) {
  const before = await app.js(() => nolviTest.lastTabId());
  await app.click(OPEN_BUTTON);
  await chooseFile(app, file);
  await app.waitFor((n) => nolviTest.lastTabId() > n, { message: `a tab for ${file}` }, before);
  return app.js(() => getActiveTab());
}

// Opens a file the page must refuse; answers the page's message and returns its text.
async function openRefused(app, file) {
  await app.click(OPEN_BUTTON);
  await chooseFile(app, file);
  const text = await app.waitFor(() => document.querySelector('.page-dialog .dialog-message')?.textContent, {
    message: 'the message of a refused file',
  });
  await app.click('.page-dialog .dialog-button');
  await app.waitFor(() => !document.querySelector('.page-dialog'), { message: 'the message closed' });
  return text;
}

// What a test checks to see that an open left no trace.
function workspaceState(app) {
  return app.js(() => ({
    tabCounter: nolviTest.lastTabId(),
    tabs: tabs.length,
    recent: recentFiles.map((e) => e.name),
    stored: localStorage.getItem('nolvi_recent'),
  }));
}

module.exports = { OPEN_BUTTON, FIXTURES, fixturePath, chooseFile, openFile, openRefused, workspaceState };
