'use strict';
// The host's menus run the page's operations (through hostRunOperation) and
// its own; the page's zoom is kept between runs.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp, getContext, launchShippedApp, waitUntil } = require('./lib');

// Long enough for a menu to open or a key's effect to show.
const SETTLE_MS = 500;
const APP_ID = 'org.morvane.Nolvi';

function settingsFile(env) {
  return path.join(env.configHome, APP_ID, 'settings');
}

// Stands in for the page's hostRunOperation, recording each call.
function recordOperations() {
  window.__ran = [];
  window.hostRunOperation = (name, argument) => window.__ran.push(argument === undefined ? [name] : [name, argument]);
}

describe('menus', () => {
  const app = useApp();

  const cases = [
    { keys: ['alt+f', 'p'], ran: [['newDocument', 'sheet']], what: 'File, New Spreadsheet by its letters' },
    { keys: ['F10', 'Down', 'Return'], ran: [['newDocument', 'doc']], what: 'F10 and the first File item' },
    { keys: ['alt+f', 'e'], ran: [['exportFile']], what: 'File, Export as HTML' },
    { keys: ['alt+f', 'w'], ran: [['saveAsWordDocument']], what: 'File, Save as Word Document' },
    { keys: ['alt+e', 'f'], ran: [['find']], what: 'Edit, Find…' },
    { keys: ['alt+e', 'u'], ran: [['undo']], what: 'Edit, Undo' },
    { keys: ['alt+v', 's'], ran: [['toggleSidebar']], what: 'View, Sidebar' },
    { keys: ['alt+h', 'k'], ran: [['showShortcuts']], what: 'Help, Keyboard Shortcuts' },
  ];
  for (const { keys, ran, what } of cases) {
    it(`runs the page's operation from ${what}`, async () => {
      await app.js(recordOperations);
      const id = await app.window();
      for (const key of keys) {
        await app.x11.key(id, key);
        await sleep(SETTLE_MS);
      }
      assert.deepEqual(await app.waitFor(() => window.__ran.length > 0 && window.__ran), ran);
    });
  }

  it('runs an item by its key only when the page leaves the key alone', async () => {
    await app.js(recordOperations);
    await app.js(() => {
      window.__seen = 0;
      // Seen and cancelled: the host must not run Replace… as well.
      window.addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key === 'h') (window.__seen += 1), e.preventDefault(), e.stopImmediatePropagation();
      }, true);
      // Seen and left alone: the host runs Find….
      window.addEventListener('keydown', (e) => {
        if (e.ctrlKey && e.key === 'f') (window.__seen += 1), e.stopImmediatePropagation();
      }, true);
    });
    const id = await app.window();
    await app.x11.key(id, 'ctrl+h');
    await app.x11.key(id, 'ctrl+f');
    await app.waitFor(() => window.__ran.length > 0);
    await sleep(SETTLE_MS);
    assert.deepEqual(await app.js(() => [window.__seen, window.__ran]), [2, [['find']]]);
  });

  it('takes the typing into a new spreadsheet made from the File menu', async () => {
    const id = await app.window();
    for (const key of ['alt+f', 'p']) {
      await app.x11.key(id, key);
      await sleep(SETTLE_MS);
    }
    await app.x11.type(id, 'abc');
    await app.x11.key(id, 'Return');
    await app.waitFor(() => getActiveTab()?.content[0][0] === 'abc', { message: 'typed into A1' });
  });

  it("cuts, copies, pastes and selects all of a grid from the Edit menu, wherever the page's selection is", async () => {
    await app.js(() => createTab('c.csv', 'csv', [['a', 'b'], ['c', 'd'], ['', '']]));
    const id = await app.window();
    const edit = async (letter) => {
      // The menu acts on the grid's range even with no text selected anywhere on the page.
      await app.js(() => getSelection().removeAllRanges());
      for (const key of ['alt+e', letter]) {
        await app.x11.key(id, key);
        await sleep(SETTLE_MS);
      }
    };
    await app.click('td[data-r="0"][data-c="0"]');
    await app.x11.key(id, 'shift+Right');
    await edit('c');
    await app.click('td[data-r="2"][data-c="0"]');
    await edit('p');
    await app.click('td[data-r="1"][data-c="0"]');
    await edit('t');
    assert.deepEqual(await app.js(() => getActiveTab().content), [['a', 'b'], ['', 'd'], ['a', 'b']]);
    // Every cell, the cursor kept where it was.
    await edit('a');
    assert.deepEqual(await app.js(() => gridStates.get(getActiveTab()).selection), {
      row: 1,
      col: 0,
      anchorRow: 1,
      anchorCol: 0,
      range: { top: 0, left: 0, bottom: 2, right: 1 },
    });
  });

  it('does nothing for an item while the page has no hostRunOperation', async () => {
    await app.js(() => {
      delete window.hostRunOperation;
      window.marker = 'kept';
    });
    const id = await app.window();
    await app.x11.key(id, 'alt+h');
    await sleep(SETTLE_MS);
    await app.x11.key(id, 'k');
    await sleep(SETTLE_MS);
    assert.equal(await app.js(() => window.marker), 'kept');
    assert.equal(app.alive(), true);
  });
});

describe('zoom', () => {
  const app = useApp();

  it('zooms with the keys and Ctrl+wheel, and keeps the level across a restart', async () => {
    const normalWidth = await app.js(() => innerWidth);
    const zoomedWidth = (percent) => Math.round((normalWidth * 100) / percent);
    const id = await app.window();

    await app.x11.key(id, 'ctrl+plus');
    await app.x11.key(id, 'ctrl+equal');
    await app.waitFor((w) => Math.abs(innerWidth - w) <= 1, { message: 'zoomed to 125 %' }, zoomedWidth(125));
    await app.x11.wheel(id, 400, 400, -1, 'ctrl');
    await app.waitFor((w) => Math.abs(innerWidth - w) <= 1, { message: 'a wheel notch to 110 %' }, zoomedWidth(110));
    await app.x11.key(id, 'ctrl+minus');
    await app.x11.key(id, 'ctrl+minus');
    await app.waitFor((w) => Math.abs(innerWidth - w) <= 1, { message: 'zoomed out to 90 %' }, zoomedWidth(90));
    assert.match(fs.readFileSync(settingsFile(app.env), 'utf8'), /^zoom=90$/m);

    await app.restartApp({ keepData: true });
    await app.waitFor((w) => Math.abs(innerWidth - w) <= 1, { message: 'still at 90 % after a restart' }, zoomedWidth(90));

    await app.x11.key(await app.window(), 'ctrl+0');
    await app.waitFor((w) => innerWidth === w, { message: 'back to normal size' }, normalWidth);
    assert.match(fs.readFileSync(settingsFile(app.env), 'utf8'), /^zoom=100$/m);
  });

  it('starts at normal size from a broken settings file', async () => {
    const normalWidth = await app.js(() => innerWidth);
    fs.writeFileSync(settingsFile(app.env), 'zoom=lots\n\u0000\u00ff');
    await app.restartApp({ keepData: true });
    assert.equal(await app.js(() => innerWidth), normalWidth);
  });
});
