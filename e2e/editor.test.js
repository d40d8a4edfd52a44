'use strict';
// The rich-text editor: storing edits, the formatting controls acting on the
// user's selection, the table questions, images through the chooser.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useApp } = require('./lib');
const { statusFields, tabState } = require('./workspace');

const app = useApp();

// Selects the text of the first element matching `css` inside the editor (or a
// part of it, from `start` to `end`), as a user's drag would.
function selectInEditor(css, start, end) {
  return app.js((selector, from, to) => {
    const text = document.querySelector('.editor-content ' + selector).firstChild;
    const range = document.createRange();
    range.setStart(text, from ?? 0);
    range.setEnd(text, to ?? text.length);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, css, start, end);
}

async function assertMarkedModified(label) {
  assert.equal(await app.js(() => getActiveTab().modified), true, label);
  assert.equal((await tabState(app)).shown[0].text.endsWith(' •'), true, label);
  assert.equal((await statusFields(app))[1], '(modified)', label);
}

test('a new plain-text document shows one empty line and stores nothing until the first keystroke', async () => {
  await app.js(() => newDocument('txt'));
  assert.deepEqual(await app.js(() => [document.querySelector('.editor-content').innerHTML, tabs[0].content]), ['<pre style="white-space:pre-wrap"><br></pre>', '']);
  assert.deepEqual(await statusFields(app), ['Untitled.txt', '', '0 words', 'TXT']);
  assert.equal(await app.js(() => document.activeElement.className), 'editor-content text-note', 'the editor has the focus');
  await app.type('hello there');
  assert.match(await app.js(() => tabs[0].content), /hello there/);
  assert.equal((await statusFields(app))[2], '2 words');
  await assertMarkedModified('typing');
});

test("a new document's placeholder title is selected, so the first words typed replace it, also on coming back to it", async () => {
  const id = await app.window();
  const editorHtml = () => app.js(() => document.querySelector('.editor-content').innerHTML);
  await app.x11.key(id, 'ctrl+n');
  await app.waitFor(() => String(getSelection()) === 'Untitled Document', { message: 'the title selected' });
  await app.x11.type(id, 'Shopping');
  await app.waitFor(() => document.querySelector('.editor-content h1')?.textContent === 'Shopping', { message: 'the title typed' });
  await app.x11.key(id, 'Down');
  await app.x11.type(id, 'milk');
  await app.waitFor(() => document.querySelector('.editor-content').textContent.endsWith('milk'), { message: 'the paragraph typed' });
  assert.equal(await editorHtml(), '<h1>Shopping</h1><p>milk</p>');

  // A second new document, left untouched and come back to, still offers its title.
  await app.x11.key(id, 'ctrl+n');
  await app.x11.key(id, 'ctrl+n');
  await app.waitFor(() => tabs.length === 3);
  await app.x11.key(id, 'ctrl+Prior');
  await app.waitFor(() => tabs.findIndex((t) => t.id === nolviTest.activeTabId()) === 1 && String(getSelection()) === 'Untitled Document', { message: 'the title selected again' });
  await app.x11.type(id, 'Plans');
  await app.waitFor(() => document.querySelector('.editor-content h1')?.textContent === 'Plans', { message: 'the second title typed' });
  assert.equal(await editorHtml(), '<h1>Plans</h1><p><br></p>');
});

test('every formatting control acts on the selected word only, stores the content and marks the tab', async () => {
  const controls = [
    ['button[aria-label="Bold"]', /one <b>two<\/b> three/],
    ['button[aria-label="Italic"]', /one <i>two<\/i> three/],
    ['button[aria-label="Underline"]', /one <u>two<\/u> three/],
    ['button[aria-label="Strikethrough"]', /one <(strike|s)>two<\/(strike|s)> three/],
    ['button[title="Bullet List"]', /<ul><li>one two three(<br>)?<\/li><\/ul>/],
    ['button[title="Numbered List"]', /<ol><li>one two three(<br>)?<\/li><\/ol>/],
    ['option[value="h2"]', /<h2>one two three<\/h2>/],
    ['option[value="blockquote"]', /<blockquote>one two three<\/blockquote>/],
  ];
  for (const [control, expected] of controls) {
    await app.reload();
    await app.js(() => createTab('f.html', 'doc', '<p>one two three</p>'));
    await selectInEditor('p', 4, 7);
    await app.click(control);
    assert.match(await app.js(() => tabs[0].content), expected, control);
    await assertMarkedModified(control);
  }
});

test('the block menu shows the block at the caret, applies one heading after another; Format itself does nothing', async () => {
  await app.js(() => createTab('f.html', 'doc', '<p>alpha</p><p>beta</p>'));
  for (const css of ['p:first-child', 'p:last-child']) {
    await selectInEditor(css);
    await app.waitFor(() => document.getElementById('blockFormat').value === 'p');
    await app.click('option[value="h2"]');
    await app.waitFor(() => document.getElementById('blockFormat').value === 'h2');
  }
  assert.equal(await app.js(() => tabs[0].content), '<h2>alpha</h2><h2>beta</h2>');

  await app.reload();
  await app.js(() => createTab('f.html', 'doc', '<p>alpha</p>'));
  await selectInEditor('p');
  await app.waitFor(() => document.getElementById('blockFormat').value === 'p');
  await app.click('option[value=""]');
  assert.deepEqual(await app.js(() => [tabs[0].content, tabs[0].modified]), ['<p>alpha</p>', false]);
});

test('with no editor, the formatting controls change nothing', async () => {
  await app.click('button[aria-label="Bold"]');
  await app.click('button[title="Bullet List"]');
  assert.deepEqual(await app.js(() => [tabs.length, document.getElementById('welcomeScreen').isConnected]), [0, true]);
});

// Rows and cells of the tables in the editor: [[cell tag and text, …] per row] per table.
function editorTables() {
  return app.js(() => Array.from(document.querySelectorAll('.editor-content table'), (table) =>
    Array.from(table.rows, (row) => Array.from(row.cells, (cell) => cell.tagName + ':' + cell.textContent))));
}

// How the answers are read (defaults, zero, empty) is the middle tier's
// (page/test/screen/insert-table.test.mjs); here, real keys in the real dialog and the engine
// putting the table in.
test('insert table asks rows and columns in one dialog: typed answers insert the table, Escape nothing', async () => {
  const H = 'TH:Header';
  const D = 'TD:\u00a0';
  const cases = [
    { answers: ['2', '4'], rows: [[H, H, H, H], [D, D, D, D]] },
    { answers: ['2', '2'], escape: true, rows: null },
  ];
  for (const { answers, escape, rows } of cases) {
    const label = JSON.stringify({ answers, escape });
    await app.reload();
    await app.js(() => createTab('t.html', 'doc', '<p>x</p>'));
    await app.click('button[title="Insert Table"]');
    assert.equal(await app.waitFor(() => document.querySelector('.page-dialog .dialog-message')?.textContent), 'Insert Table');
    for (const answer of answers) {
      await app.press('ctrl+a');
      await app.type(answer);
      await app.press('Tab');
    }
    await app.js(() => document.querySelector('.page-dialog input').focus());
    await app.press(escape ? 'Escape' : 'Enter');
    await app.waitFor(() => !document.querySelector('.page-dialog'));
    const tables = await editorTables();
    if (rows === null) {
      assert.deepEqual([tables, await app.js(() => tabs[0].modified)], [[], false], label);
    } else {
      assert.deepEqual(tables, [rows], label);
      await assertMarkedModified(label);
      // The caret can continue below the table.
      assert.equal(await app.js(() => document.querySelector('.editor-content table').nextElementSibling.outerHTML), '<p><br></p>', label);
    }
  }
});

test('insert table clamps huge answers to 500 rows and 50 columns', async () => {
  await app.js(() => createTab('t.html', 'doc', '<p>x</p>'));
  await app.click('button[title="Insert Table"]');
  await app.waitFor(() => document.querySelector('.page-dialog input'));
  await app.js(() => {
    const [rows, columns] = document.querySelectorAll('.page-dialog input');
    rows.value = '1000000';
    columns.value = '99999999999999999999';
  });
  await app.press('Enter');
  const size = await app.waitFor(() => {
    const table = document.querySelector('.editor-content table');
    return table && [table.rows.length, table.rows[0].cells.length, table.rows[499].cells.length];
  });
  assert.deepEqual(size, [500, 50, 50]);
});

// The editor's blocks as tag and text, a table as TABLE.
function editorBlocks() {
  return app.js(() => Array.from(document.querySelector('.editor-content').children, (el) =>
    (el.localName === 'table' ? 'TABLE' : el.tagName + ':' + el.textContent)));
}

// Puts the caret into the editor's `index`th block at `offset` of its text, as a click there would.
function caretInBlock(index, offset) {
  return app.js((i, at) => {
    const block = document.querySelector('.editor-content').children[i];
    const range = document.createRange();
    range.setStart(block.firstChild, at);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  }, index, offset);
}

test('insert table puts the table at the caret and the caret in its first cell; real Tab keys go on through the cells', async () => {
  const cases = [
    { what: 'mid-paragraph', block: 1, offset: 3, blocks: ['P:one', 'P:sec', 'TABLE', 'P:', 'P:ond', 'P:three'] },
    { what: 'at the start of a paragraph', block: 2, offset: 0, blocks: ['P:one', 'P:second', 'TABLE', 'P:', 'P:three'] },
    { what: 'at the end of the document', block: 2, offset: 5, blocks: ['P:one', 'P:second', 'P:three', 'TABLE', 'P:'] },
    { what: 'from the toolbar by keyboard', block: 1, offset: 6, keyboard: true, blocks: ['P:one', 'P:second', 'TABLE', 'P:', 'P:three'] },
  ];
  const id = await app.window();
  for (const { what, block, offset, keyboard, blocks } of cases) {
    await app.reload();
    await app.js(() => createTab('t.html', 'doc', '<p>one</p><p>second</p><p>three</p>'));
    await caretInBlock(block, offset);
    if (keyboard) {
      await app.js(() => document.querySelector('button[title="Insert Table"]').focus());
      await app.x11.key(id, 'Return');
    } else {
      await app.click('button[title="Insert Table"]');
    }
    await app.waitFor(() => document.querySelector('.page-dialog input') === document.activeElement, { message: what });
    await app.x11.key(id, 'Return');
    await app.waitFor(() => document.querySelector('.editor-content table'), { message: what });
    assert.deepEqual(await editorBlocks(), blocks, what);
    const caret = await app.js(() => {
      const node = getSelection().getRangeAt(0).commonAncestorContainer;
      const cell = (node.nodeType === 1 ? node : node.parentElement).closest('th, td');
      return [document.activeElement.className, String(getSelection()), cell && [cell.parentElement.rowIndex, cell.cellIndex]];
    });
    assert.deepEqual(caret, ['editor-content', 'Header', [0, 0]], `${what}: the first cell's text selected`);
    await app.x11.type(id, 'Name');
    await app.x11.key(id, 'Tab');
    await app.x11.type(id, 'Age');
    const header = await app.waitFor(() => {
      const cells = Array.from(document.querySelector('.editor-content tr').cells, (c) => c.textContent);
      return cells[1] === 'Age' && cells;
    }, { message: what });
    assert.deepEqual(header, ['Name', 'Age', 'Header'], what);
    assert.equal(await app.js(() => document.activeElement.className), 'editor-content', `${what}: the focus stays in the text`);
    // A real Shift+Tab, which the engine names no key, goes back a cell.
    await app.x11.key(id, 'shift+Tab');
    await app.x11.type(id, 'Who');
    const back = await app.waitFor(() => {
      const cells = Array.from(document.querySelector('.editor-content tr').cells, (c) => c.textContent);
      return cells[0] === 'Who' && cells;
    }, { message: `${what}: Shift+Tab` });
    assert.deepEqual(back, ['Who', 'Age', 'Header'], what);
  }
});

const TILES_PNG = path.join(__dirname, 'fixtures', 'images', 'tiles.png');

// The file arrives as WebDriver hands it over: through the page's own input, as
// the chooser would (the host's chooser is tried in host-desktop.test.js).
test('an image is read as a data URL and inserted at the selection', async () => {
  await app.js(() => createTab('i.html', 'doc', '<p>before after</p>'));
  await selectInEditor('p', 6, 6);
  app.chooseFile(TILES_PNG);
  await app.click('button[title="Insert Image"]');
  assert.deepEqual(app.chooserRequests, [{ multiple: false, accept: 'image/*' }]);
  const img = await app.waitFor(() => {
    const el = document.querySelector('.editor-content img');
    const style = el && getComputedStyle(el);
    return el?.complete && { src: el.getAttribute('src'), size: [el.naturalWidth, el.naturalHeight], look: [style.maxWidth, style.borderRadius], before: el.previousSibling.textContent };
  });
  assert.equal(img.src, `data:image/png;base64,${fs.readFileSync(TILES_PNG).toString('base64')}`);
  assert.deepEqual(img.size, [4, 3]);
  assert.deepEqual(img.look, ['100%', '8px']);
  assert.equal(img.before, 'before');
  assert.match(await app.js(() => tabs[0].content), /<img src="data:image\/png;base64,/);
  await assertMarkedModified('image');

  // The same file chosen again is a second picture.
  app.chooseFile(TILES_PNG);
  await app.click('button[title="Insert Image"]');
  await app.waitFor(() => document.querySelectorAll('.editor-content img').length === 2, { message: 'a second picture' });
});

test('a chosen file that is not an image is refused by name and the document stays as it was', async () => {
  const cases = [
    { name: 'notes.txt', bytes: 'milk\neggs\n' },
    { name: 'broken.png', bytes: Buffer.from('\x89PNG\r\n\x1a\nthe rest is lost', 'latin1') },
  ];
  for (const { name, bytes } of cases) {
    await app.reload();
    await app.js(() => createTab('i.html', 'doc', '<p>kept</p>'));
    app.chooseFile(app.fixture(name, bytes));
    await app.click('button[title="Insert Image"]');
    const message = await app.waitFor(() => document.querySelector('.page-dialog .dialog-message')?.textContent, { message: name });
    assert.equal(message, `\u201c${name}\u201d could not be read as an image`);
    await app.click('.page-dialog .dialog-button');
    assert.deepEqual(await app.js(() => [document.querySelector('.editor-content').innerHTML, tabs[0].modified]), ['<p>kept</p>', false], name);
  }
});

test('switching away and back shows the content as last stored', async () => {
  await app.js(() => newDocument('txt'));
  await app.type('kept words');
  await app.js(() => newDocument('sheet'));
  await app.js(() => switchTab(1));
  assert.equal(await app.text('.editor-content'), 'kept words');
  assert.deepEqual(await statusFields(app), ['Untitled.txt', '(modified)', '2 words', 'TXT']);
});

// Tab goes through the host as a real key: WebDriver's keys reach the page only.
test('a plain-text note holds tabs: typed, taken back, pasted and opened; Escape then Tab leaves it', async () => {
  const focusInEditor = () => app.js(() => document.activeElement.classList.contains('editor-content'));
  await app.js(() => newDocument('txt'));
  const font = await app.js(() => getComputedStyle(document.querySelector('.editor-content pre')).fontFamily);
  assert.match(font, /mono/i, 'a note shows in a fixed-width font');
  await app.type('list');
  await app.press('Enter');
  await app.hostKey('Tab');
  await app.type('milk');
  assert.equal(await focusInEditor(), true, 'Tab stays in the note');
  await app.press('Enter');
  await app.hostKey('Tab');
  await app.hostKey('Tab');
  await app.type('eggs');
  await app.press('shift+tab');
  assert.equal(await focusInEditor(), true, 'Shift+Tab stays in the note');
  await app.press('Enter');
  // A copy from elsewhere, with markup in which the tab would be white space like any other.
  await app.type('x');
  await app.press('shift+Left');
  await app.js(() =>
    document.addEventListener('copy', (e) => {
      e.clipboardData.setData('text/html', '<p>\tbread</p>');
      e.clipboardData.setData('text/plain', '\tbread');
      e.preventDefault();
    }, { once: true }),
  );
  await app.press('ctrl+c');
  await app.press('ctrl+v');
  await app.waitFor(() => tabs[0].content.includes('bread'));

  // Switching tabs by key still works from inside the note, and types nothing into it.
  await app.js(() => newDocument('doc'));
  await app.press('ctrl+PageUp');
  assert.equal(await app.js(() => document.querySelector('.tab.active .tab-name').textContent), 'Untitled.txt');
  await app.click('.editor-content pre');
  await app.press('ctrl+tab');
  assert.notEqual(await app.js(() => document.querySelector('.tab.active .tab-name').textContent), 'Untitled.txt');
  await app.press('ctrl+PageDown');

  // Escape, then Tab: the focus moves on, and what is typed next is not the note's.
  await app.click('.editor-content pre');
  await app.press('Escape');
  await app.press('tab');
  assert.equal(await focusInEditor(), false, 'Escape then Tab leaves the note');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('Untitled.txt')).text, 'list\n\tmilk\n\teggs\n\tbread\n');

  // An opened file keeps its tabs, and takes a typed one.
  const before = await app.js(() => nolviTest.lastTabId());
  app.chooseFile(app.fixture('tabs.txt', '\tmilk\n\t\tbread\n'));
  await app.click('#openButton');
  await app.waitFor((n) => nolviTest.lastTabId() > n, {}, before);
  await app.click('.editor-content pre');
  await app.press('ctrl+End');
  await app.hostKey('Tab');
  await app.type('!');
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('tabs.txt')).text, '\tmilk\n\t\tbread\t!\n');
});
