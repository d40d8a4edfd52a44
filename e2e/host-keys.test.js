'use strict';
// Keys pressed on the real keyboard, which go through the host before and
// after the page, and closing a window whose page asks before it is left.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');
const { cpuSeconds, webProcessesOf } = require('./lib/processes');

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

  // A press the page leaves alone used to go round between the window and the
  // web view for good, a core busy in the two processes while the app sat idle.
  it('leaves the app idle after keys the page does not handle', async () => {
    const id = await app.window();
    await app.x11.key(id, 'ctrl+n');
    await app.waitFor(() => document.activeElement?.isContentEditable, { message: 'a new document takes the keys' });
    await app.x11.type(id, 'Hello');
    for (const key of ['Escape', 'shift', 'ctrl', 'F5']) await app.x11.key(id, key);
    // The new document's draft and the spell checker's first look finish in this time.
    await sleep(3000);
    const processes = [app.pid(), ...webProcessesOf(app.pid())];
    const before = processes.map(cpuSeconds);
    await sleep(3000);
    const used = processes.map((pid, i) => cpuSeconds(pid) - before[i]);
    // The round trip kept each process at about half a core; idle is near nothing.
    for (const seconds of used) assert.ok(seconds < 0.5, `CPU seconds over 3 s idle: ${used.join(', ')}`);
    assert.match(await app.js(() => document.activeElement.textContent), /Hello/);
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

  it('formats the selected word of a document with Ctrl+B, Ctrl+I and Ctrl+U, and the same key again takes it off', async () => {
    const id = await app.window();
    await app.x11.key(id, 'ctrl+n');
    await app.waitFor(() => String(getSelection()) === 'Untitled Document', { message: 'a new document' });
    await app.x11.key(id, 'Down');
    await app.x11.type(id, 'one two');
    await app.x11.key(id, 'ctrl+shift+Left');
    await app.waitFor(() => String(getSelection()) === 'two', { message: 'the word selected' });
    const paragraph = () => app.js(() => document.querySelector('.editor-content p').innerHTML);
    for (const [key, tag] of [['ctrl+u', 'u'], ['ctrl+b', 'b'], ['ctrl+i', 'i']]) {
      await app.x11.key(id, key);
      await app.waitFor((t) => document.querySelector('.editor-content p').innerHTML.includes(`<${t}>two</${t}>`), { message: key }, tag);
      assert.equal(await paragraph(), `one <${tag}>two</${tag}>`, key);
      assert.equal(await app.js(() => document.getElementById('statusModified').textContent), '(modified)', key);
      await app.x11.key(id, key);
      await app.waitFor(() => document.querySelector('.editor-content p').innerHTML === 'one two', { message: `${key} again` });
      assert.equal(await app.js(() => String(getSelection())), 'two', `${key}: the word stays selected`);
    }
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
