'use strict';
// Native documents (.nlx): what opens, what is refused before any tab exists,
// and what saving writes. The record's reading rules, case by case, are tested
// in Node (page/test).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { openFile, openRefused, workspaceState } = require('./lib/open-files');

const app = useApp();

const ABSENT = '(absent)';
const SAVED_AT = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

async function saveActive(filename) {
  await app.js(() => saveFile());
  return app.waitForDownload(filename);
}

test('records open as the tab their type and content name', async () => {
  const grid = [['a', 'b'], ['c']];
  const cases = [
    { label: 'empty object', text: '{}', type: 'doc', content: ABSENT },
    { label: 'sheet with a grid', text: JSON.stringify({ type: 'sheet', content: grid }), type: 'sheet', content: grid },
    { label: 'byte-order mark', text: '\ufeff{"type":"doc","content":"<p>bom</p>"}', type: 'doc', content: '<p>bom</p>' },
  ];
  for (const c of cases) {
    const tab = await openFile(app, app.fixture('record.nlx', c.text));
    assert.equal(tab.name, 'record.nlx', c.label);
    assert.equal(tab.type, c.type, c.label);
    // WebDriver hands back undefined as null: tell them apart in the page.
    const content = await app.js((absent) => (getActiveTab().content === undefined ? absent : getActiveTab().content), ABSENT);
    assert.deepEqual(content, c.content, c.label);
    assert.equal(await app.js(() => recentFiles[0].type), 'nlx');
  }
});

test('a record that cannot be opened is refused before any tab exists', async () => {
  await openFile(app, app.fixture('good.nlx', '{"type":"doc","content":"<p>ok</p>"}'));
  const before = await workspaceState(app);
  const cases = [
    ['not JSON', '{"type": "doc",'],
    ['sheet holding text', '{"type":"sheet","content":"a,b"}'],
  ];
  for (const [label, text] of cases) {
    assert.equal(await openRefused(app, app.fixture('bad.nlx', text)), 'Invalid .nlx file', label);
    assert.deepEqual(await workspaceState(app), before, label);
  }
  // The next tab takes the very next id: the refusals used none.
  const next = await openFile(app, app.fixture('after.nlx', '{}'));
  assert.equal(next.id, before.tabCounter + 1);
});

test('saving writes the six members in order, compact, with exact escapes', async () => {
  const markup = '<p>a/b "q" \\ é\u0001\b\f\n\r\t</p>';
  await app.js((m) => createTab('report.nlx', 'doc', m), markup);
  const started = Date.now();
  const { text } = await saveActive('report.nlx');
  const record = JSON.parse(text);
  assert.deepEqual(Object.keys(record), ['format', 'version', 'type', 'name', 'content', 'savedAt']);
  assert.deepEqual({ ...record, savedAt: undefined },
    { format: 'nlx', version: '1.0', type: 'doc', name: 'report.nlx', content: markup, savedAt: undefined });
  assert.match(record.savedAt, SAVED_AT);
  assert.ok(Math.abs(Date.parse(record.savedAt) - started) < 60000);
  assert.ok(text.includes('"content":"<p>a/b \\"q\\" \\\\ é\\u0001\\b\\f\\n\\r\\t</p>"'), text);
  assert.ok(!text.endsWith('\n'));
});

test('absent content stays absent and null stays null', async () => {
  await openFile(app, app.fixture('bare.nlx', '{"type":"pptx"}'));
  const bare = JSON.parse((await saveActive('bare.nlx')).text);
  assert.deepEqual(Object.keys(bare), ['format', 'version', 'type', 'name', 'savedAt']);
  assert.equal(bare.type, 'pptx');

  await openFile(app, app.fixture('nothing.nlx', '{"type":"doc","content":null}'));
  const nulled = JSON.parse((await saveActive('nothing.nlx')).text);
  assert.equal(nulled.content, null);
});

test('documents saved natively open again as they were', async () => {
  const cases = [
    { name: 'page.html', type: 'doc', content: '<h1>Title</h1><p>body &amp; more</p>', file: 'page.nlx' },
    { name: 'scan.pdf', type: 'pdf', content: 'pdf', file: 'scan.nlx' },
    { name: 'deck', type: 'pptx', content: '<p>slide</p>', file: 'deck.nlx' },
  ];
  for (const c of cases) {
    await app.js((n, t, x) => createTab(n, t, x), c.name, c.type, c.content);
    const saved = await saveActive(c.file);
    const reopened = await openFile(app, saved.path);
    assert.deepEqual({ name: reopened.name, type: reopened.type, content: reopened.content },
      { name: c.file, type: c.type, content: c.content }, c.name);
  }
});
