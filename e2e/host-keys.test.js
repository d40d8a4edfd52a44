'use strict';
// Keys pressed on the real keyboard, which go through the host before and
// after the page, and closing a window whose page asks before it is left.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');

// Long enough for a key's effect (or a window's closing) to have shown itself.
const SETTLE_MS = 700;

function addEditable() {
  const editable = document.createElement('div');
  editable.id = 'e2eEditable';
  editable.contentEditable = 'true';
  editable.style.minHeight = '40px';
  document.body.prepend(editable);
  editable.focus();
}

describe('keys', () => {
  const app = useApp();

  it('leaves the window open on a Ctrl+W the page cancels', async () => {
    await app.js(() => {
      window.cancelledKeys = 0;
      document.addEventListener(
        'keydown',
        (e) => {
          if (e.ctrlKey && e.key.toLowerCase() === 'w') {
            e.preventDefault();
            window.cancelledKeys += 1;
          }
        },
        true,
      );
    });
    const id = await app.window();
    await app.x11.key(id, 'ctrl+w');
    await sleep(SETTLE_MS);
    assert.equal(await app.js(() => window.cancelledKeys), 1, 'the page saw the key first');
    assert.equal(await app.x11.windowShown(id), true);
    assert.equal(app.exitStatus(), null, 'the app still runs');
  });

  it('undoes and redoes typing in editable content with Ctrl+Z and Ctrl+Shift+Z', async () => {
    await app.js(addEditable);
    const id = await app.window();
    await app.x11.type(id, 'hello');
    await app.waitFor(() => document.getElementById('e2eEditable').textContent === 'hello');
    await app.x11.key(id, 'ctrl+z');
    await app.waitFor(() => document.getElementById('e2eEditable').textContent === '', { message: 'the typing undone' });
    await app.x11.key(id, 'ctrl+shift+z');
    await app.waitFor(() => document.getElementById('e2eEditable').textContent === 'hello', { message: 'the typing redone' });
  });
});

// Under WebDriver, WebKit leaves a page without showing its before-unload
// question (it never reaches the driver's dialog commands), so what is checked
// here is that closing the window runs the page's handler before the app ends.
describe('closing the window', () => {
  const app = useApp();

  it("runs the page's before-unload handler, then ends the app with status 0", async () => {
    await app.js(() => {
      window.onbeforeunload = (e) => {
        localStorage.setItem('e2e before-unload', 'ran');
        e.preventDefault();
        e.returnValue = '';
      };
    });
    await app.click('body');
    await app.x11.close(await app.window());
    assert.equal(await app.waitForExit(), 0);
    await app.restartApp({ keepData: true });
    assert.equal(await app.js(() => localStorage.getItem('e2e before-unload')), 'ran');
  });
});
