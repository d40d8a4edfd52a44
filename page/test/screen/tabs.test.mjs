import test, { before } from 'node:test';
import assert from 'node:assert/strict';
import './dom.mjs';
import { onTabEvent } from '../../ui/tab-events.js';
import { registerView } from '../../ui/views.js';
import { activeTabId, returnTabIdsAbove, tabCounter, tabs } from '../../ui/state.js';
import { closeTab, createTab, noteEdit, noteSaved, provideTabSave, removeTab, switchTab } from '../../ui/tabs.js';
import { answerDialog, pageDialog } from '../../ui/dialog.js';

// What the store announced, in order, as "event:tab name" (or "event" alone); and what the
// views were asked.
const heard = [];
for (const event of ['created', 'edited', 'saved', 'closed', 'activated', 'arranged', 'shown']) {
  onTabEvent(event, (tab) => heard.push(tab === undefined ? event : event + ':' + (tab ? tab.name : 'none')));
}
// Registered once every module is in, over the real views that other files import.
before(() => {
  for (const kind of ['document', 'grid', 'pdf']) registerView(kind, standInView(kind));
});
function standInView(kind) {
  return {
    show: (area, tab) => {
      heard.push(`${kind} shows ${tab.name}`);
      area.replaceChildren(Object.assign(document.createElement('div'), { textContent: tab.name }));
    },
    flushPendingEdits: () => heard.push(`${kind} stores`),
    hide: () => {},
  };
}
const said = (from) => heard.splice(0).filter((line) => !line.endsWith(' stores') || from === 'with stores');

function shownTabs() {
  return Array.from(document.querySelectorAll('#tabList .tab-label'), (label) => {
    const name = label.querySelector('.tab-name').textContent + label.querySelector('.tab-modified').textContent;
    return label.getAttribute('aria-selected') === 'true' ? `[${name}]` : name;
  });
}

function startWith(...names) {
  for (const tab of [...tabs]) removeTab(tab);
  const made = names.map((name) => createTab(name, name.endsWith('.csv') ? 'csv' : 'doc', ''));
  heard.length = 0;
  return made;
}

test('making a tab announces created, activated, shown, arranged; its id is one more than the last', () => {
  startWith();
  const before = tabCounter;
  const a = createTab('a.txt', 'doc', '');
  const b = createTab('b.csv', 'csv', '');
  assert.deepEqual([a.id, b.id], [before + 1, before + 2]);
  assert.deepEqual(said(), [
    'created:a.txt',
    'activated:a.txt',
    'document shows a.txt',
    'shown:a.txt',
    'arranged',
    'created:b.csv',
    'activated:b.csv',
    'grid shows b.csv',
    'shown:b.csv',
    'arranged',
  ]);
  assert.deepEqual(shownTabs(), ['a.txt', '[b.csv]']);
  assert.equal(document.getElementById('editorArea').textContent, 'b.csv');
  // Switching to the tab already active announces no activation, only the arrangement.
  switchTab(b.id);
  assert.deepEqual(said(), ['grid shows b.csv', 'shown:b.csv', 'arranged']);
  // An open that failed gives its ids back: the next tab takes the first of them again.
  returnTabIdsAbove(before);
  assert.equal(createTab('c', 'doc', '').id, before + 1);
});

test('closing a tab announces closed before its neighbour is activated; the tab to its left follows it', () => {
  const cases = [
    // tabs, the active one, the one closed → the active one after, as the tab bar shows them
    { names: ['a', 'b', 'c'], active: 'b', close: 'b', after: ['[a]', 'c'] },
    { names: ['a', 'b', 'c'], active: 'a', close: 'a', after: ['[b]', 'c'] },
    { names: ['a', 'b', 'c'], active: 'c', close: 'c', after: ['a', '[b]'] },
    { names: ['a', 'b', 'c'], active: 'c', close: 'a', after: ['b', '[c]'] },
  ];
  for (const { names, active, close, after } of cases) {
    const made = startWith(...names);
    switchTab(made.find((tab) => tab.name === active).id);
    heard.length = 0;
    assert.equal(removeTab(made.find((tab) => tab.name === close)), true);
    assert.deepEqual(shownTabs(), after, JSON.stringify({ active, close }));
    const events = said().filter((line) => !line.includes(' shows '));
    const next = after.find((name) => name.startsWith('[')).slice(1, -1);
    assert.deepEqual(
      events,
      active === close
        ? [`closed:${close}`, `activated:${next}`, `shown:${next}`, 'arranged']
        : [`closed:${close}`, `shown:${next}`, 'arranged'],
      JSON.stringify({ active, close }),
    );
  }
  // A tab no longer in the list is not closed twice.
  const [only] = startWith('only');
  assert.equal(removeTab(only), true);
  assert.equal(removeTab(only), false);
  assert.deepEqual([activeTabId, tabs.length], [null, 0]);
  assert.equal(document.getElementById('welcomeScreen').isConnected, true);
  assert.deepEqual(said(), ['closed:only', 'activated:none', 'shown:none', 'arranged']);
});

test("each kind of tab shows its icon; a type outside the table, even one of an object's own names, the default", () => {
  const types = [
    'doc',
    'sheet',
    'txt',
    'md',
    'csv',
    'pdf',
    'nlx',
    'pptx',
    'zzz',
    'constructor',
    '__proto__',
    undefined,
  ];
  startWith();
  for (const type of types) createTab(String(type), type, '');
  const icons = Array.from(
    document.querySelectorAll('#tabList .tab-label > span:first-child'),
    (icon) => icon.textContent,
  );
  assert.deepEqual(icons, ['📝', '📊', '📄', '📄', '📋', '📕', '💎', '📙', '📄', '📄', '📄', '📄']);
});

test('an edit marks the tab and announces it; saving clears the mark', () => {
  const [tab] = startWith('a');
  noteEdit(tab, { row: 3 });
  assert.deepEqual([tab.modified, tab.edits], [true, 1]);
  switchTab(tab.id);
  assert.deepEqual(shownTabs(), ['[a •]']);
  noteSaved(tab);
  assert.equal(tab.modified, false);
  assert.deepEqual(said(), ['edited:a', 'document shows a', 'shown:a', 'arranged', 'saved:a']);
});

// Closes the modified tab, answering the question with `answer` (a button's value, or Escape);
// `save` stands for saving.js: what it does with the tab, and what it resolves to.
async function closeAnswering(answer, save) {
  const [tab] = startWith('draft.txt');
  noteEdit(tab);
  heard.length = 0;
  provideTabSave(save || (() => Promise.resolve(true)));
  const closing = closeTab(tab.id);
  // Every view's pending edit is stored before the question, so that the question knows of it.
  assert.deepEqual(said('with stores'), ['document stores', 'grid stores', 'pdf stores']);
  await Promise.resolve();
  assert.equal(
    pageDialog.dialog.querySelector('.dialog-message').textContent,
    'Save changes to “draft.txt” before closing?',
  );
  if (answer === 'Escape') {
    pageDialog.dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  } else {
    answerDialog(answer);
  }
  return { closed: await closing, left: tabs.map((t) => t.name), tab };
}

test('closing a modified tab asks first: each answer keeps or closes it as it says', async () => {
  const cases = [
    { answer: 'discard', closed: true },
    { answer: 'cancel', closed: false },
    { answer: 'Escape', closed: false },
    { answer: 'save', save: () => Promise.resolve(true), closed: true },
    // The file could not be written, or the saving failed outright: nothing typed is lost.
    { answer: 'save', save: () => Promise.resolve(false), closed: false },
    { answer: 'save', save: () => Promise.reject(new Error('disk full')), closed: false },
    // Typing went on while the file was written: the tab stays, with the newer edit in it.
    {
      answer: 'save',
      save: (tab) => {
        noteEdit(tab);
        return Promise.resolve(true);
      },
      closed: false,
    },
  ];
  for (const { answer, save, closed } of cases) {
    const result = await closeAnswering(answer, save);
    const label = `${answer} ${save || ''}`;
    assert.equal(result.closed, closed, label);
    assert.deepEqual(result.left, closed ? [] : ['draft.txt'], label);
    assert.equal(pageDialog, null, label);
  }
  provideTabSave(() => Promise.resolve(false));
});
