'use strict';
// Control (or Command) with O, S, N and W, pressed as a user presses them.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { chooseFile, fixturePath } = require('./lib/open-files');

const app = useApp();

const tabNames = () => app.js(() => tabs.map((t) => t.name));

test('Ctrl+O opens the chooser and the chosen file', async () => {
  await app.press('ctrl+o');
  // Only an open started by Ctrl+O has put the page's change handler on the input.
  await chooseFile(app, fixturePath('open', 'plain.txt'));
  await app.waitFor(() => tabs.length === 1);
  assert.deepEqual(await tabNames(), ['plain.txt']);
});

test('Ctrl+N makes a new rich-text document, also from inside the editor', async () => {
  await app.press('ctrl+n');
  await app.click('.editor-content');
  await app.press('ctrl+n');
  assert.deepEqual(await app.js(() => tabs.map((t) => [t.name, t.type])),
    [['Untitled Document', 'doc'], ['Untitled Document', 'doc']]);
});

test('Ctrl+S saves the active tab; Ctrl+Shift+S does not', async () => {
  await app.press('ctrl+s');
  await app.js(() => newDocument('txt'));
  await app.press('ctrl+shift+S');
  await app.press('ctrl+s');
  await app.waitForDownload('Untitled.txt');
  const started = app.readEvents().filter((e) => e.event === 'download-started');
  assert.deepEqual(started.map((e) => e.suggested), ['Untitled.txt']);
});

test('Ctrl+W closes the active tab, asks first when it is modified, and does nothing without a tab', async () => {
  await app.press('ctrl+w');
  assert.equal(await app.js(() => document.getElementById('welcomeScreen').isConnected), true);
  await app.js(() => {
    newDocument('doc');
    newDocument('txt');
  });
  await app.click('.editor-content');
  await app.type('edit');
  await app.press('ctrl+w');
  assert.equal(await app.text('dialog .dialog-message'), 'Save changes to “Untitled.txt” before closing?');
  await app.press('escape');
  assert.deepEqual(await tabNames(), ['Untitled Document', 'Untitled.txt']);
  await app.press('ctrl+w');
  await app.click('dialog [data-argument="discard"]');
  await app.waitFor(() => tabs.length === 1);
  assert.deepEqual(await tabNames(), ['Untitled Document']);
  await app.press('ctrl+w');
  assert.deepEqual(await tabNames(), []);
});

test('only the four lower-case keys with Ctrl or Meta act, every repeat acts, and the default is prevented', async () => {
  const outcomes = await app.js(() => {
    const send = (init) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      document.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return {
      prevented: [
        send({ key: 'n', ctrlKey: true }),
        send({ key: 'n', metaKey: true }),
        send({ key: 'n', ctrlKey: true, repeat: true }),
        send({ key: 'n', ctrlKey: true, repeat: true }),
        send({ key: 's', ctrlKey: true, shiftKey: true, altKey: true }),
        send({ key: 'w', metaKey: true }),
      ],
      passed: [
        send({ key: 'N', ctrlKey: true, shiftKey: true }),
        send({ key: 'n' }),
        send({ key: 'x', ctrlKey: true }),
        send({ key: 'S', ctrlKey: true, shiftKey: true }),
      ],
      tabs: tabs.length,
    };
  });
  assert.deepEqual(outcomes, { prevented: Array(6).fill(true), passed: Array(4).fill(false), tabs: 3 });
});
