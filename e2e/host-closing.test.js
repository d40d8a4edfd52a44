'use strict';
// Closing the window or quitting with unsaved documents: the host asks in a
// window of its own, naming them, and each answer does what it says. The
// page's side (hostUnsavedDocuments, hostDiscardDrafts) is stood in for here.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { useApp, waitUntil } = require('./lib');

// Stands in for a page with `names` unsaved. Discarding takes a moment and
// leaves a mark in local storage, which survives the app.
function fakeUnsaved(names) {
  window.hostUnsavedDocuments = async () => names;
  window.hostDiscardDrafts = async () => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    localStorage.setItem('e2e discarded', 'yes');
  };
}

// Waits for the host's question: its event and its window (which has the
// app's title too, so it is told apart from the main window by its id).
async function waitForQuestion(app, main) {
  const event = await app.waitForEvent('question');
  const id = await waitUntil(async () => (await app.x11.windowsOf(app.pid())).find((w) => w !== main), {
    message: 'the question window',
  });
  return { event, id };
}

const closeMain = (app, main) => app.x11.close(main);
const quit = (app, main) => app.x11.key(main, 'ctrl+q');

describe('closing with unsaved documents', () => {
  const app = useApp();

  it('asks, naming them; Escape, Enter (Cancel is the default) and closing the question keep the window', async () => {
    await app.js(fakeUnsaved, ['a.txt', 'Untitled 2']);
    const main = await app.window();
    const dismissals = [
      (id) => app.x11.key(id, 'Escape'),
      (id) => app.x11.key(id, 'Return'),
      (id) => app.x11.close(id),
    ];
    for (const [index, dismiss] of dismissals.entries()) {
      app.clearEvents();
      await closeMain(app, main);
      const { event, id } = await waitForQuestion(app, main);
      assert.equal(event.title, 'Morvane Nolvi');
      assert.equal(event.heading, 'Close with 2 unsaved documents?');
      assert.match(event.text, /^• a\.txt\n• Untitled 2\n\nTheir changes are kept as drafts/);
      await dismiss(id);
      await waitUntil(async () => !(await app.x11.windowShown(id)), { message: `question ${index} gone` });
      assert.equal(app.exitStatus(), null, `the app still runs after dismissal ${index}`);
      assert.equal(await app.x11.windowShown(main), true);
    }
    assert.equal(await app.js(() => localStorage.getItem('e2e discarded')), null, 'nothing discarded');
  });

  const endings = [
    { what: 'Close Without Saving discards the drafts, then closes', names: ['a.txt'], close: quit, answer: 'alt+w', discarded: 'yes' },
    { what: 'Keep Drafts and Close closes and keeps them', names: ['a.txt'], close: closeMain, answer: 'alt+k', discarded: null },
    { what: 'nothing unsaved closes without a question', names: [], close: quit, answer: null, discarded: null },
  ];
  for (const { what, names, close, answer, discarded } of endings) {
    it(what, async () => {
      await app.js(fakeUnsaved, names);
      const main = await app.window();
      await close(app, main);
      if (answer) {
        const { id } = await waitForQuestion(app, main);
        await app.x11.key(id, answer);
      }
      assert.equal(await app.waitForExit(), 0);
      assert.equal(app.readEvents().filter((e) => e.event === 'question').length, answer ? 1 : 0);
      await app.restartApp({ keepData: true });
      assert.equal(await app.js(() => localStorage.getItem('e2e discarded')), discarded);
    });
  }

  it('asks plainly when the page hangs, after a few seconds, and closes on Close Anyway', async () => {
    await app.js(() => {
      window.hostUnsavedDocuments = () => {
        for (;;);
      };
    });
    const main = await app.window();
    const asked = Date.now();
    await closeMain(app, main);
    const { event, id } = await waitForQuestion(app, main);
    assert.ok(Date.now() - asked >= 4000, `asked after ${Date.now() - asked} ms`);
    assert.equal(event.heading, 'Close anyway?');
    assert.match(event.text, /drafts written so far are kept/);
    await app.x11.key(id, 'alt+a');
    assert.equal(await app.waitForExit(), 0);
  });
});
