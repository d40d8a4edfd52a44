'use strict';
// Files that are not what their names say, or are broken: each opens with a clear word or is
// refused with one, beside a document with unsaved work that must come through untouched.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useApp } = require('./lib');
const { openFile, openRefused, workspaceState } = require('./lib/open-files');

const app = useApp();

const program = fs.readFileSync('/usr/bin/true');
const programSize = `${(program.length / 1024).toFixed(1)} KB`;
const utf16le = (text) => Buffer.from(text, 'utf16le');
const deepList = (depth) => '['.repeat(depth) + ']'.repeat(depth);

const REFUSED = [
  ...['tool.txt', 'tool.csv', 'tool.html'].map((name) => [
    name,
    program,
    `“${name}” is not a text file: it holds a Linux program or library (ELF) (${programSize}). It was not opened.`,
  ]),
  [
    'zeros.csv',
    Buffer.concat([Buffer.from('a,b\n1,2\n'), Buffer.alloc(600)]),
    '“zeros.csv” is not a text file: it holds binary data (608 B). It was not opened.',
  ],
  ['wide.csv', `${'1,'.repeat(20000)}1\n`, '“wide.csv” has a line of 20,001 fields: a table shows at most 16,384 columns. Nothing was opened.'],
  // Sparse files: weighed by their size, never read.
  [
    'huge.csv',
    { sparse: 800 * 1024 * 1024 },
    '“huge.csv” (800.0 MB) is too large to open: a table opens up to 768.0 MB, so that it fits in 3.0 GB of memory. Nothing was opened.',
  ],
  [
    'huge.txt',
    { sparse: 300 * 1024 * 1024 },
    '“huge.txt” (300.0 MB) is too large to open: a text file opens up to 256.0 MB, so that it fits in 3.0 GB of memory. Nothing was opened.',
  ],
  ['list.nlx', '[{"type":"doc","content":"<p>x</p>"}]', 'Invalid .nlx file'],
  ['number.nlx', '42', 'Invalid .nlx file'],
  ['text.nlx', '"<p>x</p>"', 'Invalid .nlx file'],
  ['null.nlx', 'null', 'Invalid .nlx file'],
  ['deep.nlx', deepList(100000), 'Invalid .nlx file'],
  ['deep-content.nlx', `{"type":"doc","content":${deepList(100000)}}`, 'Invalid .nlx file'],
];

const OPENED = [
  {
    name: 'wide.csv',
    bytes: utf16le('name,city\r\nZoë,Köln\r\n'),
    cells: [['name', 'city'], ['Zoë', 'Köln']],
    notice: 'Read as UTF-16 (it has no byte-order mark); it will be saved as UTF-8.',
  },
  {
    name: 'quotes.csv',
    bytes: 'a,b\n1,2\n3,"open\n4,5\n',
    cells: [['a', 'b'], ['1', '2'], ['3', 'open\n4,5\n']],
    notice: 'A quote opened on line 3 is never closed: the rest of the file was read into one cell.',
  },
];

async function openModifiedDocument() {
  await app.js(() => createTab('mine.html', 'doc', '<p>my work</p>'));
  await app.click('.editor-content p');
  await app.press('End');
  await app.type(' unsaved');
  const mine = () =>
    app.js(() => {
      getActiveTab();
      const { id, name, content, modified } = tabs[0];
      return { id, name, content, modified };
    });
  const kept = await mine();
  assert.equal(kept.modified, true);
  assert.equal(kept.content, '<p>my work unsaved</p>');
  return { kept, mine };
}

test('a file that is not text, or not a record, is refused by name, kind and size and leaves no trace', async () => {
  const { kept, mine } = await openModifiedDocument();
  const before = await workspaceState(app);
  for (const [name, bytes, message] of REFUSED) {
    const file = app.fixture(name, bytes.sparse ? '' : bytes);
    if (bytes.sparse) fs.truncateSync(file, bytes.sparse);
    assert.equal(await openRefused(app, file), message, name);
    assert.deepEqual(await workspaceState(app), before, name);
  }
  assert.deepEqual(await mine(), kept);
  assert.equal(await app.js(() => getActiveTab().name), 'mine.html');
});

test('UTF-16 without a mark and a quote that never closes open as read, with a notice', async () => {
  const { kept, mine } = await openModifiedDocument();
  for (const c of OPENED) {
    const tab = await openFile(app, app.fixture(c.name, c.bytes));
    const cells = c.cells.map((row, r) => tab.content[r].slice(0, row.length));
    assert.deepEqual(cells, c.cells, c.name);
    assert.equal(await app.text('#statusNotice'), c.notice, c.name);
  }
  assert.deepEqual(await mine(), kept);
});

test('a cell far longer than the screen shows cut with a marker, is not edited in place, and saves unchanged', async () => {
  // The second cell is in a record of megabytes, which the view measures without decoding it.
  for (const [name, long] of [
    ['long.csv', 'word, "quoted"\n'.repeat(20000)],
    ['longer.csv', 'wörd, "€😀"\n'.repeat(120000)],
  ]) {
    const text = `a,b\nshort,"${long.replace(/"/g, '""')}"\n`;
    const tab = await openFile(app, app.fixture(name, text));
    assert.equal(tab.content[1][1], long, name);
    const shown = await app.js(() => document.querySelector('td[data-r="1"][data-c="1"]').textContent);
    assert.equal(shown, `${long.slice(0, 2000)} … [${(long.length - 2000).toLocaleString('en-US')} more characters]`, name);

    await app.click('td[data-r="1"][data-c="1"]');
    await app.press('f2');
    const notice = `This cell holds ${long.length.toLocaleString('en-US')} characters: too many to edit here.`;
    assert.equal((await app.text('#statusNotice')).slice(0, notice.length), notice, name);
    assert.equal(await app.js(() => document.querySelector('[contenteditable]')), null, name);

    await app.js(() => saveFile());
    assert.equal((await app.waitForDownload(name)).text, text, name);
  }
});
