'use strict';
// Opening files: the dispatch by extension, text decoding, Markdown files,
// placeholders and what one open leaves in the workspace.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useApp } = require('./lib');
const { OPEN_BUTTON, fixturePath, openFile, workspaceState } = require('./lib/open-files');

const app = useApp();

const PRE = '<pre style="white-space:pre-wrap">\n';
const fixtureText = (name) => fs.readFileSync(fixturePath('open', name), 'utf8');
const fixtureSize = (name) => fs.statSync(fixturePath('open', name)).size;
const unreadable = (name, reason) => `<h2>${name}</h2><p>This file could not be opened. ${reason}</p>`;
const emptyGrid = (rows, columns) => Array.from({ length: rows }, () => Array(columns).fill(''));

test('each extension opens as the document its row of the dispatch table makes', async () => {
  const paddedTsv = emptyGrid(50, 20);
  paddedTsv[0].splice(0, 3, 'a', 'b,c', 'd');
  paddedTsv[1].splice(0, 3, '1', '2', '3');
  const cases = [
    { file: 'notes.MD', type: 'md', entry: 'md', content: '<h1>Notes</h1>\n<p><em>some</em> text</p>\n' },
    { file: 'data.tsv', type: 'csv', entry: 'csv', content: paddedTsv },
    {
      file: 'plain.txt',
      type: 'txt',
      entry: 'txt',
      content: `${PRE}&lt;b&gt;Fish &amp; chips&lt;/b&gt; "quoted"\n</pre>`,
    },
    { file: 'broken.json', type: 'txt', entry: 'txt', content: `${PRE}{ "unclosed": [1, 2\n</pre>` },
    {
      file: 'feed.xml',
      type: 'txt',
      entry: 'txt',
      content: `${PRE}&lt;?xml version="1.0"?&gt;\n&lt;feed&gt;&lt;entry&gt;1 &lt; 2&lt;/entry&gt;&lt;/feed&gt;\n</pre>`,
    },
    { file: 'page.html', type: 'doc', entry: 'doc', content: fixtureText('page.html') },
    { file: 'old.htm', type: 'doc', entry: 'doc', content: '<p>Old page</p>' },
    // Office files and PDFs that are not what their names say open a placeholder with the reason
    // (office.test.js opens real ones).
    {
      file: 'book.XLSX',
      type: 'doc',
      entry: 'xlsx',
      content: unreadable('book.XLSX', 'The file is damaged or incomplete: its package cannot be unpacked.'),
    },
    {
      file: 'manual.pdf',
      type: 'doc',
      entry: 'pdf',
      content: unreadable('manual.pdf', 'The file is damaged or incomplete: it cannot be read as a PDF.'),
    },
    {
      file: 'report.DOCX',
      type: 'doc',
      entry: 'docx',
      content: unreadable('report.DOCX', 'The file is damaged or incomplete: it cannot be read as a .docx document.'),
    },
    {
      file: 'deck.pptx',
      type: 'doc',
      entry: 'pptx',
      content: unreadable('deck.pptx', 'The file is not a .pptx presentation: its content is of another kind.'),
    },
    {
      file: 'Makefile',
      type: 'doc',
      entry: 'makefile',
      content: '<h2>Makefile</h2><p>File loaded (11 B). Editing ready.</p>',
    },
    { file: 'odd.', type: 'doc', entry: '', content: '<h2>odd.</h2><p>File loaded (12 B). Editing ready.</p>' },
  ];
  for (const c of cases) {
    const tab = await openFile(app, fixturePath('open', c.file));
    assert.deepEqual(
      { name: tab.name, type: tab.type, content: tab.content, modified: tab.modified },
      { name: c.file, type: c.type, content: c.content, modified: false },
      c.file,
    );
    const [entry] = await app.js(() => recentFiles);
    assert.deepEqual(
      { name: entry.name, type: entry.type, size: entry.size },
      { name: c.file, type: c.entry, size: fixtureSize(c.file) },
      c.file,
    );
    assert.match(entry.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  }
  assert.equal(await app.js(() => document.getElementById('fileInput').value), '');
});

test('text is decoded by its byte-order mark, else as UTF-8, else as Windows-1252 with a notice', async () => {
  const utf8 = (text) => Buffer.from(text, 'utf8');
  const cases = [
    { name: 'utf8.txt', bytes: utf8('héllo'), text: 'héllo', bom: false, notice: '' },
    {
      name: 'utf8-bom.txt',
      bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), utf8('héllo')]),
      text: 'héllo',
      bom: true,
      notice: '',
    },
    {
      name: 'utf16le.txt',
      bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('hé€', 'utf16le')]),
      text: 'hé€',
      bom: true,
      notice: /UTF-16.*saved as UTF-8/,
    },
    {
      name: 'utf16be.txt',
      bytes: Buffer.concat([Buffer.from([0xfe, 0xff]), Buffer.from('hé€', 'utf16le').swap16()]),
      text: 'hé€',
      bom: true,
      notice: /UTF-16.*saved as UTF-8/,
    },
    {
      name: 'latin.txt',
      bytes: Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x80]),
      text: 'café€',
      bom: false,
      notice: /Windows-1252.*saved as UTF-8/,
    },
  ];
  for (const c of cases) {
    const tab = await openFile(app, app.fixture(c.name, c.bytes));
    assert.equal(tab.content, `${PRE}${c.text}</pre>`, c.name);
    assert.equal(tab.file.bom, c.bom, c.name);
    if (c.notice) assert.match(await app.text('#statusNotice'), c.notice, c.name);
    else assert.equal(await app.text('#statusNotice'), '', c.name);

    // Saved unedited: UTF-8, the mark kept where there was one.
    await app.js(() => saveFile());
    const saved = await app.waitForDownload(c.name);
    assert.ok(saved.bytes.equals(Buffer.concat([Buffer.from(c.bom ? [0xef, 0xbb, 0xbf] : []), utf8(c.text)])), c.name);
  }
});

test('a placeholder shows the escaped name and the size, or why the file could not be read', async () => {
  const cases = [
    {
      name: 'empty.docx',
      bytes: 0,
      content: '<h2>empty.docx</h2><p>This file could not be opened. The file is empty.</p>',
    },
    {
      name: 'a<b>&c.odt',
      bytes: 1280,
      content: '<h2>a&lt;b&gt;&amp;c.odt</h2><p>File loaded (1.3 KB). Editing ready.</p>',
    },
    {
      name: 'a<b>&c.docx',
      bytes: 1280,
      content:
        '<h2>a&lt;b&gt;&amp;c.docx</h2><p>This file could not be opened. The file is not a .docx document: its content is of another kind.</p>',
    },
  ];
  for (const c of cases) {
    const tab = await openFile(app, app.fixture(c.name, Buffer.alloc(c.bytes, 0x41)));
    assert.equal(tab.content, c.content);
  }
  assert.equal(await app.js(() => document.querySelector('.editor-content h2').textContent), 'a<b>&c.docx');
});

test('the same file twice opens two tabs and keeps one recent entry, at the front', async () => {
  const first = fixturePath('open', 'plain.txt');
  await openFile(app, first);
  await openFile(app, fixturePath('open', 'old.htm'));
  await openFile(app, first);
  const state = await workspaceState(app);
  assert.equal(state.tabs, 3);
  assert.deepEqual(state.recent, ['plain.txt', 'old.htm']);
  assert.deepEqual(
    JSON.parse(state.stored).map((e) => e.name),
    ['plain.txt', 'old.htm'],
  );
});

test('a dismissed chooser changes nothing', async () => {
  // Under WebDriver the chooser is dismissed at once, as if the user cancelled it.
  await app.click(OPEN_BUTTON);
  // Nothing comes back from a dismissed chooser: give a stray change event time to land.
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await workspaceState(app), { tabCounter: 0, tabs: 0, recent: [], stored: null });
});

test('each open marks its phases for the benchmark', async () => {
  await openFile(app, fixturePath('open', 'data.tsv'));
  const marks = await app.js(() => performance.getEntriesByType('mark').map((m) => m.name));
  assert.deepEqual(
    marks.filter((n) => n.startsWith('nolvi-')),
    ['nolvi-open-start', 'nolvi-read-end', 'nolvi-parse-end', 'nolvi-render-end'],
  );
});

test('an empty Markdown file gives empty content and the editor its empty paragraph', async () => {
  const tab = await openFile(app, app.fixture('empty.md', ''));
  assert.equal(tab.content, '');
  assert.equal(await app.js(() => document.querySelector('.editor-content').innerHTML), '<p><br></p>');
});
