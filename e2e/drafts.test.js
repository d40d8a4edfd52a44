'use strict';
// Drafts of unsaved documents: what was typed survives the app being killed,
// the next start offers it back (Restore, Discard), a large grid's draft holds
// its text once and its edits as rows, a full storage is said once and editing
// goes on, and the close question of a modified tab.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');
const { OPEN_BUTTON, chooseFile, openFile } = require('./lib/open-files');
const { makeDocx } = require('./tools/office-fixtures');
const { tabState } = require('./workspace');

const app = useApp();

// The keys in each store of the drafts database, read as the page reads it.
function storedKeys() {
  return app.js(() =>
    draftTransaction('readonly', (stores, setResult) => {
      const keys = {};
      setResult(keys);
      for (const [name, store] of Object.entries(stores)) {
        store.getAllKeys().onsuccess = (event) => {
          keys[name] = event.target.result;
        };
      }
    }),
  );
}

const offerShown = () =>
  app.waitFor(
    () => {
      const offer = draftElements.offer;
      return (
        offer.getClientRects().length > 0 && {
          title: draftElements.title.textContent,
          names: Array.from(draftElements.names.children, (li) => li.textContent),
          time: draftElements.time.textContent,
        }
      );
    },
    { message: 'the offer to restore' },
  );

const openTabs = () =>
  app.js(() => tabs.map((t) => ({ id: t.id, name: t.name, modified: t.modified, text: tabPlainText(t).trim() })));

test('typed notes outlive a killed app; Restore brings them back as they were, Discard empties', async () => {
  await app.js(() => newDocument('txt'));
  await app.click('.editor-content');
  await app.type('first note');
  await app.js(() => newDocument('txt'));
  await app.js(() => newDocument());
  await app.click('.editor-content h1');
  await app.press('end');
  await app.type(' two');
  await app.js(() => switchTab(1));
  await sleep(2000);
  await app.killAndRestart();

  const offer = await offerShown();
  assert.equal(offer.title, 'Restore 2 unsaved documents');
  assert.deepEqual(offer.names, ['Untitled.txt', 'Untitled Document']);
  assert.match(offer.time, /^Last changed today at /);

  // Work started before answering leaves the offer in place.
  await app.js(() => newDocument('txt'));
  await app.js(() => closeTab(1));
  await offerShown();
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 2);
  assert.deepEqual(await openTabs(), [
    { id: 2, name: 'Untitled.txt', modified: true, text: 'first note' },
    { id: 3, name: 'Untitled Document', modified: true, text: 'Untitled Document two' },
  ]);
  const state = await tabState(app);
  assert.equal(state.activeTabId, 2);
  assert.deepEqual(
    state.shown.map((t) => t.text),
    ['Untitled.txt •', 'Untitled Document •'],
  );
  assert.equal(await app.js(() => draftElements.offer.classList.contains('hidden')), true);

  // The restored tabs are drafts of this run at once: a second crash loses nothing either.
  await app.js(() => flushDrafts());
  await app.killAndRestart();
  assert.equal((await offerShown()).title, 'Restore 2 unsaved documents');
  await app.click('[data-action="discardDrafts"]');
  await app.waitFor(() => draftElements.offer.getClientRects().length === 0);
  assert.deepEqual(await storedKeys(), { drafts: [], contents: [], sources: [], rows: [] });
  assert.equal(await app.js(() => tabs.length), 0);
});

test('a restored .docx tab still saves as a .docx', async () => {
  await openFile(app, app.fixture('report.docx', await makeDocx()));
  await app.click('.editor-content h1');
  await app.press('end');
  await app.type(' kept');
  await sleep(2000);
  await app.killAndRestart();
  await offerShown();
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 1);
  await app.hostKey('ctrl+s');
  const saved = await app.waitForDownload('report.docx');
  const mammoth = require('mammoth');
  assert.match((await mammoth.convertToHtml({ buffer: saved.bytes })).value, /^<h1>Quarterly Report kept<\/h1>/);
});

test('a cell being typed into, not yet entered, outlives a killed app', async () => {
  await app.js(() => newDocument('sheet'));
  await app.click('td[data-r="2"][data-c="1"]');
  await app.type('typed, not entered');
  await sleep(2000);
  await app.killAndRestart();
  assert.equal((await offerShown()).title, 'Restore 1 unsaved document');
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 1);
  assert.deepEqual(
    await app.js(() => [tabs[0].modified, gridRowAt(tabs[0].content, 2)[1]]),
    [true, 'typed, not entered'],
  );
});

test('a large document typed into without a pause reaches its draft within two seconds, a part at a time', async () => {
  await app.js(() => createTab('long.html', 'doc', '<p>words and more words</p>'.repeat(8000)));
  // A large document's markup is prepared in steps before its editor takes input.
  await app.waitFor(() => liveEditor.isContentEditable);
  await app.click('.editor-content p');
  await app.press('ctrl+home');
  const started = Date.now();
  let typed = 0;
  while (Date.now() - started < 2600) {
    await app.type('x');
    typed++;
    await sleep(60);
  }
  const storedDrafts = () =>
    app.js(async () => {
      const records = await draftTransaction('readonly', (stores, setResult) => {
        stores.drafts.getAll().onsuccess = (event) => setResult(event.target.result);
      });
      return (await readDraftParts(records)).map((parts) => parts.content);
    });
  const stored = await storedDrafts();
  assert.equal(stored.length, 1);
  const kept = stored[0].slice(0, 400).match(/x*/g).reduce((a, b) => (b.length > a.length ? b : a), '').length;
  assert.ok(kept >= typed / 3, `${kept} of ${typed} keys typed over 2.6 s are in the draft`);

  // One more key rewrites the part it reached, not the document.
  await app.js(() => {
    window.partChars = 0;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, ...rest) {
      if (this.name === 'sources') window.partChars += value.text.length;
      return put.call(this, value, ...rest);
    };
  });
  await app.type('y');
  assert.equal(await app.js(() => flushDrafts()), true);
  const [whole, written] = await app.js(() => [getActiveTab().content, window.partChars]);
  assert.ok(written > 0 && written < whole.length / 2, `${written} of ${whole.length} characters written`);
  assert.deepEqual(await storedDrafts(), [whole]);
});

test('a large grid keeps its bytes once and each edit as a changed row', async () => {
  const rows = 1000000;
  const lines = Array.from({ length: rows }, (_, i) => `${i},item ${i},${i % 97}`);
  const file = app.fixture('million.csv', lines.join('\n') + '\n');
  await app.click(OPEN_BUTTON);
  await chooseFile(app, file);
  await app.waitFor(() => tabs.length === 1 && compactGridStores.has(tabs[0].content), { timeoutMs: 60000 });
  await app.js(() => {
    window.draftPuts = [];
    window.sourceBytes = 0;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, ...rest) {
      if (this.name === 'sources') window.sourceBytes += value.bytes.length;
      else window.draftPuts.push(this.name);
      return put.call(this, value, ...rest);
    };
  });
  // Typing replaces the cell's text; Enter puts it in the grid.
  const edit = async (r, text) => {
    await app.click(`td[data-r="${r}"][data-c="1"]`);
    await app.type(text);
    await app.press('Enter');
  };
  const written = () => app.waitFor(() => window.draftPuts.length > 0 && draftPuts.splice(0), { timeoutMs: 4000 });

  const sourceBytes = () => app.js(() => [window.sourceBytes, compactGridStores.get(tabs[0].content).bytes.length]);
  await edit(1, 'first edit');
  assert.deepEqual(await written(), ['drafts', 'rows']);
  const [written1, byteLength] = await sourceBytes();
  assert.equal(written1, byteLength, 'the first edit stores the bytes');
  await edit(3, 'second edit');
  assert.deepEqual(await written(), ['drafts', 'rows']);
  assert.deepEqual(await sourceBytes(), [byteLength, byteLength], 'the bytes are not written again');
  const keys = await storedKeys();
  assert.deepEqual(
    keys.rows.map(([, row]) => row),
    [1, 3],
  );
  assert.deepEqual(
    [keys.drafts.length, keys.sources.length, keys.contents.length],
    [1, Math.ceil(byteLength / (await app.js(() => DRAFT_SOURCE_PART_BYTES))), 0],
  );

  await app.killAndRestart();
  await offerShown();
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 1, { timeoutMs: 30000 });
  assert.deepEqual(
    await app.js(() => {
      const grid = tabs[0].content;
      return [
        tabs[0].name,
        tabs[0].modified,
        compactGridStores.has(grid),
        grid.length,
        [0, 1, 2, 3].map((r) => grid[r].slice(0, 3)),
      ];
    }),
    [
      'million.csv',
      true,
      true,
      rows + 1,
      [
        ['0', 'item 0', '0'],
        ['1', 'first edit', '1'],
        ['2', 'item 2', '2'],
        ['3', 'second edit', '3'],
      ],
    ],
  );
});

test('a large grid whose bytes were being stored when the app was killed leaves no part behind', async () => {
  const lines = Array.from({ length: 60000 }, (_, i) => `${i},item ${i},${i % 97}`);
  const file = app.fixture('partly-stored.csv', lines.join('\n') + '\n');
  await app.click(OPEN_BUTTON);
  await chooseFile(app, file);
  await app.waitFor(() => tabs.length === 1 && compactGridStores.has(tabs[0].content), { timeoutMs: 30000 });
  // The copy of the bytes stops for good after two of its parts (a part a turn, as while the
  // user types): the kill comes in the middle.
  await app.js(() => {
    let turns = 0;
    userAtWork = () => true;
    draftSourceTurn = () => (turns++ < 2 ? Promise.resolve() : new Promise(() => {}));
  });
  await app.click('td[data-r="1"][data-c="1"]');
  await app.type('not kept');
  await app.press('Enter');
  const sourceParts = async () => (await storedKeys()).sources.length;
  for (let waited = 0; (await sourceParts()) < 2; waited += 100) {
    assert.ok(waited < 8000, 'two parts are stored');
    await sleep(100);
  }
  assert.deepEqual((await storedKeys()).drafts, [], 'no record names a copy that is not whole');

  await app.killAndRestart();
  for (let waited = 0; (await sourceParts()) > 0; waited += 100) {
    assert.ok(waited < 8000, 'the parts of the unfinished copy are deleted at start-up');
    await sleep(100);
  }
  assert.equal(await app.js(() => draftElements.offer.getClientRects().length), 0, 'nothing is offered');
});

test('a full storage is said once in the status bar, editing goes on, and the draft is written once there is room', async () => {
  await app.js(() => {
    window.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
    newDocument('txt');
  });
  await app.click('.editor-content');
  await app.type('kept');
  const notice = () =>
    app.js(() => [
      document.getElementById('draftNotice').textContent,
      document.getElementById('draftNotice').getClientRects().length > 0,
    ]);
  await app.waitFor(() => document.getElementById('draftNotice').textContent !== '', { timeoutMs: 4000 });
  assert.deepEqual(await notice(), ['Storage is full: unsaved changes are not kept as drafts', true]);
  await app.type(' going');
  assert.equal(await app.js(() => tabPlainText(tabs[0])), 'kept going');

  await app.js(() => {
    IDBObjectStore.prototype.put = window.realPut;
  });
  assert.equal(await app.js(() => flushDrafts()), true);
  assert.deepEqual(await notice(), ['', false]);
  assert.deepEqual((await storedKeys()).contents.length, 1);
});

test('closing a modified tab asks in the page: Cancel is the default and Escape, focus stays in the dialog', async () => {
  await app.js(() => newDocument('txt'));
  await app.click('.editor-content');
  await app.type('unsaved');
  const dialog = () =>
    app.js(() => {
      const shown = document.querySelector('dialog.page-dialog');
      return (
        shown && {
          open: shown.open,
          message: shown.querySelector('.dialog-message').textContent,
          buttons: Array.from(shown.querySelectorAll('button'), (b) => b.textContent),
          focused: document.activeElement.textContent,
        }
      );
    });
  const askToClose = () => app.js(() => void closeTab(nolviTest.activeTabId()));

  await askToClose();
  assert.deepEqual(await dialog(), {
    open: true,
    message: 'Save changes to “Untitled.txt” before closing?',
    buttons: ['Close Without Saving', 'Cancel', 'Save'],
    focused: 'Cancel',
  });
  const focusAfter = [];
  for (const key of ['tab', 'tab', 'tab', 'shift+tab']) {
    await app.press(key);
    focusAfter.push((await dialog()).focused);
  }
  assert.deepEqual(focusAfter, ['Save', 'Close Without Saving', 'Cancel', 'Close Without Saving']);
  await app.press('ctrl+w');
  await app.press('escape');
  assert.equal(await dialog(), null);
  assert.deepEqual(await openTabs(), [{ id: 1, name: 'Untitled.txt', modified: true, text: 'unsaved' }]);
  assert.equal(
    await app.js(() => document.activeElement.classList.contains('editor-content')),
    true,
    'the focus is back in the editor',
  );

  await askToClose();
  await app.press('enter');
  assert.equal(await dialog(), null);
  assert.equal(await app.js(() => tabs.length), 1, 'Enter answers the focused Cancel');
});

test('Save closes the tab only once saved; Close Without Saving drops the tab and its draft', async () => {
  await app.js(() => {
    window.saveCalls = [];
    saveTab = (tab) => {
      window.saveCalls.push(tab.id);
      if (window.saveAnswer) {
        tab.modified = false;
        dropDraft(tab);
      }
      return Promise.resolve(window.saveAnswer);
    };
    newDocument('txt');
    newDocument('txt');
  });
  for (const id of [1, 2]) {
    await app.js((n) => switchTab(n), id);
    await app.click('.editor-content');
    await app.type('text ' + id);
  }
  await app.js(() => flushDrafts());
  assert.equal((await storedKeys()).drafts.length, 2);

  for (const [answer, ids] of [
    [false, [1, 2]],
    [true, [1]],
  ]) {
    await app.js((a) => {
      window.saveAnswer = a;
      closeTab(2);
    }, answer);
    await app.click('dialog .primary');
    await app.waitFor((n) => saveCalls.length === n, {}, answer ? 2 : 1);
    await app.waitFor((expected) => JSON.stringify(tabs.map((t) => t.id)) === expected, {}, JSON.stringify(ids));
  }

  await app.js(() => void closeTab(1));
  await app.click('dialog .danger');
  await app.waitFor(() => tabs.length === 0);
  await app.js(() => flushDrafts());
  assert.deepEqual(await storedKeys(), { drafts: [], contents: [], sources: [], rows: [] });
});
