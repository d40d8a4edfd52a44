'use strict';
// Saving and exporting: suggested names, the bytes of each format as they land
// in the download folder, and what a save does to the tab.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useApp } = require('./lib');
const { fixturePath, openFile } = require('./lib/open-files');

const app = useApp();

const emptyGrid = () => Array.from({ length: 50 }, () => Array(20).fill(''));

async function makeTab(name, type, content) {
  await app.js((n, t, c) => createTab(n, t, c), name, type, content);
}

test('saved files are named after the tab', async () => {
  const cases = [
    ['a.b.c', 'doc', '<p>x</p>', 'a.b.nlx'],
    ['file.', 'sheet', emptyGrid(), 'file..csv'],
    ['file.', 'doc', '<p>x</p>', 'file..nlx'],
    ['Untitled Spreadsheet', 'sheet', emptyGrid(), 'Untitled Spreadsheet.csv'],
    ['notes.md', 'txt', '<p>n</p>', 'notes.md.txt'],
    ['README.TXT', 'txt', '<p>r</p>', 'README.TXT.txt'],
    ['Untitled.txt', 'txt', '', 'Untitled.txt'],
    ['page.html', 'doc', '<p>p</p>', 'page.nlx'],
  ];
  for (const [name, type, content, expected] of cases) {
    await makeTab(name, type, content);
    await app.js(() => saveFile());
    await app.waitForDownload(expected);
  }
  assert.deepEqual(app.downloads(), cases.map((c) => c[3]).sort());
});

test('a spreadsheet saves every cell, filler included, quoting what the reader would change', async () => {
  const grid = emptyGrid();
  grid[0][0] = 'x';
  await makeTab('only-x', 'sheet', grid);
  await app.js(() => saveFile());
  const { text } = await app.waitForDownload('only-x.csv');
  assert.equal(text, ['x' + ','.repeat(19), ...Array(49).fill(','.repeat(19))].join('\n'));

  await makeTab('quoting', 'sheet', [['a,b', 'say "hi"', 'two\nlines', ' pad', 'pad\t', 'cr\rin', 'plain', ''], [7, true, null]]);
  await app.js(() => saveFile());
  const quoted = await app.waitForDownload('quoting.csv');
  assert.equal(quoted.text, '"a,b","say ""hi""","two\nlines"," pad","pad\t","cr\rin",plain,\n7,true,null');
});

test('a tab-separated file saves as comma-separated under the .csv name', async () => {
  await openFile(app, fixturePath('open', 'data.tsv'));
  await app.js(() => saveFile());
  const { text } = await app.waitForDownload('data.csv');
  assert.equal(text.split('\n')[0], 'a,"b,c",d' + ','.repeat(17));
  assert.equal(text.split('\n').length, 50);
});

test('text tabs save the text of their markup', async () => {
  const crlf = await openFile(app, app.fixture('lines.txt', '\r\nfirst\r\nsecond & <third>\r\n'));
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('lines.txt')).text, 'first\nsecond & <third>\n');
  assert.equal(crlf.name, 'lines.txt');

  await openFile(app, app.fixture('notes.md', '# Head\n\nbody *em*\nnext\n'));
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('notes.md.txt')).text, 'Headbody em\nnext\n');
  assert.equal(await app.js(() => getActiveTab().name), 'notes.md');

  await app.js(() => newDocument('txt'));
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('Untitled.txt')).bytes.length, 0);

  // Parsing for the text must stay inert: a script in the markup does not run.
  await makeTab('inert', 'txt', '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>t');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('inert.txt')).text, 'window.__ran=2t');
  assert.equal(await app.js(() => window.__ran === undefined), true);
});

test('saving clears the tab mark while the status bar keeps "(modified)"', async () => {
  await app.js(() => newDocument('doc'));
  await app.click('.editor-content');
  await app.type('more');
  assert.match(await app.text('.tab.active'), /•/);
  assert.equal(await app.text('#statusModified'), '(modified)');
  await app.js(() => saveFile());
  await app.waitForDownload('Untitled Document.nlx');
  assert.doesNotMatch(await app.text('.tab.active'), /•/);
  assert.equal(await app.js(() => getActiveTab().modified), false);
  assert.equal(await app.text('#statusModified'), '(modified)');
});

test('the export page is exactly five lines', async () => {
  const header = (title) => [
    '<!DOCTYPE html>',
    `<html><head><meta charset="UTF-8"><title>${title}</title>`,
    '<style>body{font-family:-apple-system,sans-serif;max-width:800px;margin:40px auto;padding:20px;line-height:1.6;}',
    'table{border-collapse:collapse;width:100%}td,th{border:1px solid #ddd;padding:8px}th{background:#f5f5f5}</style>',
  ].join('\n');
  const grid = emptyGrid();
  grid[2][0] = 'H<1>';
  grid[2][1] = 'h2';
  grid[4][3] = ' ';
  const cases = [
    // WebKit replaces < and > in a download's name, so this one is not checked by name.
    ['a<b>.doc', 'doc', '<p>Body &amp; <b>bold</b></p>', null, 'a&lt;b&gt;.doc', '<p>Body &amp; <b>bold</b></p>'],
    ['sheet', 'sheet', grid, 'sheet.html', 'sheet',
      '<table><tr><th>H&lt;1&gt;</th><th>h2</th>' + '<th></th>'.repeat(18) + '</tr>' +
      '<tr>' + '<td></td>'.repeat(3) + '<td> </td>' + '<td></td>'.repeat(16) + '</tr></table>'],
  ];
  for (const [name, type, content, file, title, body] of cases) {
    await makeTab(name, type, content);
    app.clearEvents();
    await app.js(() => exportFile());
    const finished = await app.waitForEvent('download-finished');
    if (file) assert.equal(path.basename(finished.path), file);
    const text = fs.readFileSync(finished.path, 'utf8');
    assert.equal(text, `${header(title)}\n</head><body>${body}</body></html>`, name);
  }
  assert.equal(await app.js(() => tabs.every((t) => !t.modified)), true);
});

test('with no tab open, saving and exporting do nothing', async () => {
  await app.js(() => {
    saveFile();
    exportFile();
  });
  await makeTab('after', 'doc', '<p>a</p>');
  await app.js(() => saveFile());
  await app.waitForDownload('after.nlx');
  assert.deepEqual(app.readEvents().filter((e) => e.event === 'download-started').map((e) => e.suggested), ['after.nlx']);
});
