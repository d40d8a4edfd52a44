'use strict';
// The recent-files list: what is kept and shown, how it survives a restart,
// and how the page copes with a stored value it did not write.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { fixturePath, openFile } = require('./lib/open-files');

const app = useApp();

function sidebarItems() {
  return app.js(() => Array.from(document.querySelectorAll('#recentFiles .recent-item'), (item) => ({
    spans: Array.from(item.children, (s) => `${s.className}=${s.textContent}`),
    style: item.getAttribute('style'),
  })));
}

// Stores `value` under the list's key and loads the page afresh over it.
async function startWithStored(value) {
  await app.js((v) => localStorage.setItem('nolvi_recent', v), value);
  await app.reload({ clearStorage: false });
}

test('a first start shows "No recent files"', async () => {
  assert.deepEqual(await sidebarItems(), [{ spans: ['name=No recent files'], style: 'color: var(--text2);' }]);
});

test('21 files keep the 20 newest and show the 10 newest', async () => {
  for (let i = 1; i <= 21; i++) await openFile(app, app.fixture(`file${i}.txt`, 'x'.repeat(i)));
  const storedText = await app.js(() => localStorage.getItem('nolvi_recent'));
  const stored = JSON.parse(storedText);
  assert.deepEqual(stored.map((e) => e.name), Array.from({ length: 20 }, (_, i) => `file${21 - i}.txt`));
  assert.match(storedText, /^\[\{"name":"file21\.txt","type":"txt","size":21,"date":"[^"]{24}"\},\{"name":/);
  assert.deepEqual(await app.js(() => recentFiles), stored);
  const items = await sidebarItems();
  assert.deepEqual(items.map((i) => i.spans), Array.from({ length: 10 }, (_, i) => [
    'icon=📄', `name=file${21 - i}.txt`, `size=${21 - i} B`,
  ]));
});

test('the list survives a restart of the app', async () => {
  await openFile(app, fixturePath('open', 'book.XLSX'));
  await openFile(app, app.fixture('doc.nlx', '{}'));
  await openFile(app, app.fixture('a<b>&c.csv', ''));
  const before = await sidebarItems();
  await app.restartApp();
  assert.deepEqual(await sidebarItems(), before);
  assert.deepEqual(before.map((i) => i.spans), [
    ['icon=📋', 'name=a<b>&c.csv', 'size=0 B'],
    ['icon=💎', 'name=doc.nlx', 'size=2 B'],
    ['icon=📄', 'name=book.XLSX', 'size=26 B'],
  ]);
});

test('names are compared exactly: a reopened name moves to the front, another case is another entry', async () => {
  await openFile(app, app.fixture('Data.csv', 'a'));
  await openFile(app, app.fixture('data.csv', 'bb'));
  await openFile(app, app.fixture('Data.csv', 'a,b,c'));
  assert.deepEqual(await app.js(() => recentFiles.map((e) => [e.name, e.size])), [['Data.csv', 5], ['data.csv', 2]]);
});

test('a stored value the page did not write starts an empty or cleaned list, and the page works', async () => {
  const entry = { name: 'kept.txt', type: 'txt', size: 1280, date: '2026-01-01T00:00:00.000Z' };
  const cases = [
    ['garbage text', 'not json at all', []],
    ['bad entries dropped', JSON.stringify([entry, 7, null, { type: 'txt' }, { name: 5 }, { name: 'odd', size: 'big' }]),
      [['icon=📄', 'name=kept.txt', 'size=1.3 KB'], ['icon=📄', 'name=odd', 'size=0 B']]],
  ];
  for (const [label, stored, shown] of cases) {
    await startWithStored(stored);
    const items = (await sidebarItems()).map((i) => i.spans);
    assert.deepEqual(items, shown.length ? shown : [['name=No recent files']], label);
    await app.press('ctrl+n');
    assert.equal(await app.js(() => tabs.length), 1, `${label}: the shortcuts work`);
    await openFile(app, app.fixture('new.txt', 'n'));
    assert.equal(await app.js(() => recentFiles[0].name), 'new.txt', label);
  }
});

test('an open completes and the sidebar is redrawn when storage refuses the write', async () => {
  await app.js(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
  });
  const tab = await openFile(app, app.fixture('unsaved.txt', 'u'));
  assert.equal(tab.name, 'unsaved.txt');
  assert.deepEqual((await sidebarItems()).map((i) => i.spans), [['icon=📄', 'name=unsaved.txt', 'size=1 B']]);
  assert.equal(await app.js(() => localStorage.getItem('nolvi_recent')), null);
});
