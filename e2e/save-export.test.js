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
    ['book — Q1.2024', 'sheet', emptyGrid(), 'book — Q1.2024.csv'],
    ['ledger.nlx', 'sheet', emptyGrid(), 'ledger.csv'],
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

test('a new sheet saves its used range, quoting only what needs quotes', async () => {
  const grid = emptyGrid();
  grid[0][0] = 'x';
  await makeTab('only-x', 'sheet', grid);
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('only-x.csv')).text, 'x\n');

  await makeTab('quoting', 'sheet', [['a,b', 'say "hi"', 'two\nlines', ' pad', 'pad\t', 'cr\rin', 'plain', ''], [7, true, null]]);
  await app.js(() => saveFile());
  const quoted = await app.waitForDownload('quoting.csv');
  assert.equal(quoted.text, '"a,b","say ""hi""","two\nlines", pad,pad\t,"cr\rin",plain\n7,true,null,,,,\n');
});

// Files as people have them: each comes back byte for byte when saved unedited, and with one cell
// typed into, only that record changes, in the file's own delimiter and line breaks.
test('opened comma- and tab-separated files save as they were, an edit only in its record', async () => {
  const BOM = '\ufeff';
  const cases = [
    { name: 'crlf-bom.csv', text: `${BOM}name, note\r\n"Smith, J",  said "hi" \r\n"plain",x,extra\r\nlast`, cell: [1, 1], edited: '"Smith, J","new, value"' },
    { name: 'ragged.csv', text: 'a\nb,c,d\n\n"q ""x""",\n', cell: [2, 0], edited: '"new, value"' },
    { name: 'tabs.tsv', text: 'k\tv\n1\t"a\tb"\n', cell: [0, 1], edited: 'k\tnew, value' },
  ];
  for (const c of cases) {
    await openFile(app, app.fixture(c.name, c.text));
    await app.js(() => saveFile());
    assert.equal((await app.waitForDownload(c.name)).text, c.text, `${c.name} unedited`);
    app.clearDownloads();
    app.clearEvents();

    // Typing replaces the cell's text; Enter puts it in the grid.
    await app.click(`td[data-r="${c.cell[0]}"][data-c="${c.cell[1]}"]`);
    await app.type('new, value');
    await app.press('Enter');
    await app.js(() => saveFile());
    const lines = c.text.split('\n');
    lines[c.cell[0]] = (c.cell[0] === 0 && c.text.startsWith(BOM) ? BOM : '') + c.edited + (lines[c.cell[0]].endsWith('\r') ? '\r' : '');
    assert.equal((await app.waitForDownload(c.name)).text, lines.join('\n'), `${c.name} edited`);
    app.clearDownloads();
    app.clearEvents();
  }
});

test('text tabs save their lines under their own name: unedited as read, edited in the layout of the file', async () => {
  const cases = [
    { name: 'lines.txt', text: '\r\nfirst\r\nsecond & <third>\r\n', edited: 'typed\r\nfirst\r\nsecond & <third>\r\n' },
    { name: 'data.json', text: '{ "a": 1 }', edited: 'typed\n{ "a": 1 }' },
  ];
  for (const c of cases) {
    await openFile(app, app.fixture(c.name, c.text));
    await app.js(() => saveFile());
    assert.equal((await app.waitForDownload(c.name)).text, c.text, `${c.name} unedited`);
    app.clearDownloads();
    app.clearEvents();
    await app.click('.editor-content pre');
    await app.press('ctrl+Home');
    await app.type('typed');
    if (c.name === "data.json") await app.press("Enter");
    await app.js(() => saveFile());
    assert.equal((await app.waitForDownload(c.name)).text, c.edited, `${c.name} edited`);
    app.clearDownloads();
    app.clearEvents();
  }

  // A new note keeps the lines typed, ending with a line break.
  await app.js(() => newDocument('txt'));
  await app.click('.editor-content');
  for (const line of ['Shopping list', '- milk']) {
    await app.type(line);
    await app.press('Enter');
  }
  await app.type('- bread');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('Untitled.txt')).text, 'Shopping list\n- milk\n- bread\n');
  app.clearDownloads();
    app.clearEvents();

  // Parsing for the text must stay inert: a script in the markup does not run.
  await makeTab('inert', 'txt', '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script><p>t</p><p>u</p>');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('inert.txt')).text, 't\nu\n');
  assert.equal(await app.js(() => window.__ran === undefined), true);
});

// Texts compared byte for byte; a difference is shown where it starts, not as the whole text.
function assertSameText(actual, expected, label) {
  if (actual === expected) return;
  let at = 0;
  while (at < actual.length && actual[at] === expected[at]) at++;
  const around = (text) => JSON.stringify(text.slice(Math.max(0, at - 20), at + 20));
  assert.fail(`${label}: differs at ${at} of ${expected.length}: ${around(actual)} where ${around(expected)} was expected`);
}

// The parser drops a line break that directly follows <pre>'s start tag: a text that starts with
// one must keep it in every reading of the editor's markup, and so be saved byte for byte.
test('a text file starting with empty lines keeps them when edited: saved, after a tab switch, from its draft', async () => {
  const lines = Array.from({ length: 6000 }, (_, i) => `line ${i} of a text long enough to be edited in a window`);
  const cases = [
    { name: 'lf.txt', text: '\nfirst\nsecond\n', edited: '\nfirst\nsecond!\n' },
    // A line typed after it becomes a block of its own: the markup is no longer one plain block.
    { name: 'crlf.txt', text: '\r\nx\r\ny', edited: '\r\nx\r\ny!\r\nz', newLine: 'z' },
    { name: 'several.txt', text: '\n\n\nthree\n', edited: '\n\n\nthree!\n' },
    { name: 'only-breaks.txt', text: '\n\n\n', edited: '\n\n!\n' },
    { name: 'large.txt', text: '\n\n' + lines.join('\n') + '\n', edited: '\n\n' + lines.join('\n') + '!\n', windowed: true },
  ];
  for (const c of cases) {
    await openFile(app, app.fixture(c.name, c.text));
    assert.equal(await app.js(() => document.querySelector('.editor-content').classList.contains('windowed-document')), Boolean(c.windowed), c.name);
    await app.click('.editor-content pre');
    await app.press('ctrl+End');
    await app.type('!');
    if (c.newLine) {
      await app.press('Enter');
      await app.type(c.newLine);
    }
    await app.js(() => saveFile());
    assertSameText((await app.waitForDownload(c.name)).text, c.edited, `${c.name} edited`);
    app.clearDownloads();
    app.clearEvents();
    // Shown again from the markup stored when it was left.
    await app.js(() => newDocument('doc'));
    await app.press('ctrl+PageUp');
    await app.waitFor(() => document.querySelector('.editor-content:not([aria-busy]) pre'), { message: 'the text shown again' });
    await app.click('.editor-content pre');
    await app.press('ctrl+End');
    await app.type('?');
    await app.js(() => saveFile());
    const again = /\r?\n$/.test(c.edited) ? c.edited.replace(/(\r?\n)$/, '?$1') : c.edited + '?';
    assertSameText((await app.waitForDownload(c.name)).text, again, `${c.name} after a tab switch`);
    app.clearDownloads();
    app.clearEvents();
    await app.js(() => closeTab(tabs[1].id));
    await app.js(() => closeTab(tabs[0].id));
  }

  // The draft of an edited file, restored after the app was killed, is saved as the file was.
  await openFile(app, app.fixture('draft.txt', '\nkept\n'));
  await app.click('.editor-content pre');
  await app.press('ctrl+End');
  await app.type('!');
  await app.waitFor(() => nolviTest.draftsWritten(), { message: 'the draft written' });
  await app.killAndRestart();
  await app.waitFor(() => draftElements.offer.getClientRects().length > 0, { message: 'the offer to restore' });
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => tabs.length === 1);
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('draft.txt')).text, '\nkept!\n');
});

test('the unsaved mark clears only once the host has written the file; a failed save keeps it', async () => {
  await app.js(() => newDocument('doc'));
  await app.click('.editor-content');
  await app.type('more');
  assert.match(await app.text('.tab.active'), /•/);
  assert.equal(await app.text('#statusModified'), '(modified)');
  await app.js(() => saveFile());
  await app.waitForDownload('Untitled Document.nlx');
  await app.waitFor(() => !getActiveTab().modified);
  assert.doesNotMatch(await app.text('.tab.active'), /•/);
  assert.equal(await app.text('#statusModified'), '');

  // The download folder is a file: the host cannot write there.
  await app.type(' again');
  fs.rmSync(app.env.downloads, { recursive: true, force: true });
  fs.writeFileSync(app.env.downloads, 'not a folder');
  try {
    app.clearEvents();
    await app.js(() => saveFile());
    await app.waitForEvent('download-failed');
    await app.waitFor(() => document.getElementById('statusNotice').textContent.startsWith('Not saved: '));
    assert.equal(await app.js(() => getActiveTab().modified), true);
    assert.match(await app.text('.tab.active'), /•/);
    assert.equal(await app.text('#statusModified'), '(modified)');
  } finally {
    fs.rmSync(app.env.downloads, { force: true });
    fs.mkdirSync(app.env.downloads, { recursive: true });
  }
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

// The writer's text ends with a line break, and the file's layout added one more.
test('an edited Markdown file saves as Markdown in the layout of the file, its writer loaded by the save', async () => {
  await openFile(app, app.fixture('plan.md', '# Plan\n\nSome *text*\n'));
  const loaded = await app.js(() => {
    const tab = getActiveTab();
    tab.content = '<h1>Plan</h1><p>Some <strong>bold</strong> text</p>';
    tab.edits = 1;
    return typeof TurndownService;
  });
  assert.equal(loaded, 'undefined', 'the writer is not part of the page');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('plan.md')).text, '# Plan\n\nSome **bold** text\n');
  await openFile(app, app.fixture('bare.md', 'no final line break'));
  await app.js(() => {
    const tab = getActiveTab();
    tab.content = '<p>still none</p>';
    tab.edits = 1;
    saveFile();
  });
  assert.equal((await app.waitForDownload('bare.md')).text, 'still none');
});
