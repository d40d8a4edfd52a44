'use strict';
// At home on the desktop: find and replace, the keyboard model of the page's controls, the
// formatting state and the page's own dialogs.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

// The bar's count once a search of the document has ended.
const findCount = () =>
  app.waitFor(() => {
    const text = document.getElementById('findCount').textContent;
    return !/^(Counting|Searching)/.test(text) && [text];
  }).then(([text]) => text);
const editorText = () => app.js(() => markupText(document.querySelector('.editor-content').innerHTML));

test('find counts and marks every match, steps through them, and replaces one or all as one undo step', async () => {
  await app.js(() => createTab('story.html', 'doc', '<p>The cat sat.</p><p>A Cat, a category: cat</p>'));
  await app.click('.editor-content p');
  await app.press('ctrl+f');
  await app.type('cat');
  assert.equal(await findCount(), '1 of 4');
  assert.equal(await app.js(() => CSS.highlights.get('find-match').size), 4);
  await app.press('Enter');
  assert.equal(await findCount(), '2 of 4');
  await app.press('shift+Enter');
  await app.press('shift+Enter');
  assert.equal(await findCount(), '4 of 4');

  await app.click('#findWholeWord');
  assert.equal(await findCount(), '1 of 3');
  await app.click('#findMatchCase');
  assert.equal(await findCount(), '1 of 2');

  // Replace: Ctrl+H shows the second row. Each replacement is one step of the editor's undo
  // (run as the host's Edit menu runs it: the engine's undo command).
  await app.click('#findMatchCase');
  await app.js(() => document.getElementById('findQuery').focus());
  await app.press('ctrl+h');
  await app.click('#replaceText');
  await app.type('dog');
  await app.click('button[data-action="replaceCurrentMatch"]');
  assert.equal(await editorText(), 'The dog sat.\nA Cat, a category: cat');
  assert.equal(await findCount(), '1 of 2');
  await app.js(() => document.execCommand('undo'));
  assert.equal(await editorText(), 'The cat sat.\nA Cat, a category: cat');
  await app.click('button[data-action="replaceAllMatches"]');
  assert.equal(await editorText(), 'The dog sat.\nA dog, a category: dog');
  assert.equal(await findCount(), 'No matches');
  assert.equal(await app.js(() => tabs[0].modified), true);
  await app.click('.editor-content p');
  await app.js(() => document.execCommand('undo'));
  assert.equal(await app.waitFor(() => markupText(document.querySelector('.editor-content').innerHTML).includes('cat') && markupText(document.querySelector('.editor-content').innerHTML)), 'The cat sat.\nA Cat, a category: cat');
  // The count follows the document.
  assert.equal(await app.waitFor(() => document.getElementById('findCount').textContent !== 'No matches' && document.getElementById('findCount').textContent), '1 of 3');

  // Escape in the bar closes it (sent as the event: the driver's Escape on a search field
  // waits on WebKit's own handling of it).
  await app.js(() =>
    document.getElementById('findQuery').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
  );
  assert.equal(await app.js(() => document.getElementById('findBar').classList.contains('hidden')), true);
  assert.equal(await app.js(() => CSS.highlights.has('find-match')), false);
});

test('find in a plain-text note finds across its lines, not across them joined', async () => {
  await openFile(app, app.fixture('list.txt', 'apple pie\nred apple\napple\n'));
  await app.press('ctrl+f');
  await app.type('apple');
  assert.equal(await findCount(), '1 of 3');
  await app.js(() => (document.getElementById('findQuery').value = 'pie red'));
  await app.js(() => document.getElementById('findQuery').dispatchEvent(new Event('input', { bubbles: true })));
  assert.equal(await findCount(), 'No matches');
});

// Escape goes through the host as a real key, as a user presses it.
test('Escape on the find bar leaves the view and the caret at the current match', async () => {
  const lines = (count, needleAt, line) => Array.from({ length: count }, (_, i) => (i === needleAt ? 'the needle here' : line(i)));
  const cases = [
    { name: 'long.html', text: lines(400, 300, (i) => `paragraph ${i} of hay`).map((l) => `<p>${l}</p>`).join('') },
    { name: 'notes.txt', text: lines(400, 300, (i) => `line ${i} of hay`).join('\n') + '\n' },
    { name: 'large.txt', text: lines(6000, 4000, (i) => `line ${i} of hay in a text long enough for a window`).join('\n') + '\n', windowed: true },
  ];
  const view = () =>
    app.js(() => {
      const editor = document.querySelector('.editor-content');
      return {
        scrollTop: editor.scrollTop,
        selected: String(getSelection()),
        inEditor: editor.contains(getSelection().anchorNode) && document.activeElement === editor,
      };
    });
  for (const c of cases) {
    await openFile(app, app.fixture(c.name, c.text));
    assert.equal(await app.js(() => document.querySelector('.editor-content').classList.contains('windowed-document')), Boolean(c.windowed), c.name);
    await app.click('.editor-content');
    await app.press('ctrl+f');
    await app.type('needle');
    assert.equal(await findCount(), '1 of 1', c.name);
    const shown = await view();
    assert.ok(shown.scrollTop > 1000, `${c.name}: the match is far down (${shown.scrollTop})`);
    await app.hostKey('Escape');
    await app.waitFor(() => document.getElementById('findBar').classList.contains('hidden'));
    const after = await view();
    assert.ok(Math.abs(after.scrollTop - shown.scrollTop) < 2, `${c.name}: the view stays (${shown.scrollTop} → ${after.scrollTop})`);
    assert.deepEqual([after.selected, after.inEditor], ['needle', true], `${c.name}: the match is selected in the editor`);
    await app.type('pin');
    await app.waitFor(() => document.querySelector('.editor-content').textContent.includes('the pin here'), { message: `${c.name}: typed at the match` });
  }

  // The grid's find leaves its cursor on the match, in view.
  const rows = Array.from({ length: 400 }, (_, i) => (i === 300 ? 'needle,x' : `hay ${i},y`));
  await openFile(app, app.fixture('rows.csv', 'name,v\n' + rows.join('\n') + '\n'));
  await app.press('ctrl+f');
  await app.type('needle');
  assert.equal(await findCount(), '1 of 1');
  const grid = () =>
    app.js(() => {
      const sheet = document.querySelector('.spreadsheet');
      const cursor = document.querySelector('.spreadsheet td.cursor');
      return { scrollTop: sheet.scrollTop, cursor: cursor?.textContent, focused: sheet.contains(document.activeElement) };
    });
  const found = await grid();
  await app.hostKey('Escape');
  await app.waitFor(() => document.getElementById('findBar').classList.contains('hidden'));
  assert.deepEqual(await grid(), { ...found, focused: true });
  assert.equal(found.cursor, 'needle');
});

test('find in a large document counts the blocks not shown yet and shows them to go to a match there', async () => {
  const markup =
    '<h1>t</h1><div class="w">' +
    Array.from({ length: 6000 }, (_, i) => `<p>para ${i} ${i % 1000 === 999 ? 'needle' : 'hay'} <b>words</b></p>`).join('') +
    '</div><p>needle after</p>';
  await app.js((m) => {
    // Once the editor is filled, the batches that show the rest each frame wait, as they do
    // while the user types.
    const fill = fillLargeEditor;
    fillLargeEditor = (editor, ...rest) => {
      fillLargeEditor = fill;
      fill(editor, ...rest);
      heldBlocks.get(editor).lastEdit = performance.now() + 3600000;
    };
    createTab('long.html', 'doc', m);
  }, markup);
  await app.waitFor(() => liveEditor.isContentEditable);
  await app.click('.editor-content h1');
  await app.press('ctrl+f');
  await app.type('needle');
  assert.equal(await findCount(), '1 of 7');
  const current = () =>
    app.js(() => {
      const range = CSS.highlights.get('find-current').values().next().value;
      return [liveEditor.contains(range.startContainer), range.startContainer.parentElement.textContent.slice(0, 9)];
    });
  assert.deepEqual(await current(), [true, 'para 999 ']);
  assert.equal(await app.js(() => heldBlocks.has(liveEditor)), true, 'blocks are held');
  const seen = [];
  for (let i = 0; i < 6; i++) {
    await app.press('Enter');
    seen.push([await findCount(), ...(await current())]);
  }
  assert.deepEqual(seen, [
    ['2 of 7', true, 'para 1999'],
    ['3 of 7', true, 'para 2999'],
    ['4 of 7', true, 'para 3999'],
    ['5 of 7', true, 'para 4999'],
    ['6 of 7', true, 'para 5999'],
    ['7 of 7', true, 'needle af'],
  ]);
  assert.equal(await app.js(() => editorMarkup(liveEditor)), markup, 'the document is whole and in order');
});

test('a click on Save leaves the focus in the text: the next Space is typed, not a second save', async () => {
  await app.js(() => newDocument('txt'));
  await app.click('.editor-content');
  await app.type('one');
  await app.click('#saveButton');
  await app.waitForDownload('Untitled.txt');
  await app.type(' two');
  await app.js(() => new Promise((r) => setTimeout(r, 500)));
  assert.deepEqual(app.downloads(), ['Untitled.txt']);
  assert.match(await editorText(), /one two/);
});

test('the keyboard alone: new document, bold, a table with Tab between cells, save, switch and close tabs', async () => {
  await app.press('ctrl+n');
  await app.press('ctrl+a');
  await app.type('Plan');
  await app.press('Enter');
  await app.press('ctrl+b');
  await app.type('bold');
  await app.waitFor(() => document.querySelector('button[aria-label="Bold"]').getAttribute('aria-pressed') === 'true', {
    message: 'Bold shown pressed',
  });
  await app.press('ctrl+b');
  await app.press('Enter');

  // The toolbar is one Tab stop before the tab list; arrows move inside it.
  await app.js(() => document.querySelector('#toolbar [tabindex="0"]').focus());
  await app.press('End');
  await app.press('Left');
  assert.equal(await app.js(() => document.activeElement.getAttribute('aria-label')), 'Insert Image');
  await app.press('Left');
  assert.equal(await app.js(() => document.activeElement.getAttribute('aria-label')), 'Insert Table');
  await app.press('Enter');
  await app.waitFor(() => document.querySelector('.page-dialog input') === document.activeElement);
  await app.press('ctrl+a');
  await app.type('2');
  await app.press('Tab');
  await app.press('ctrl+a');
  await app.type('2');
  await app.press('Enter');
  await app.waitFor(() => document.querySelector('.editor-content table'));
  await app.js(() => {
    const cell = document.querySelector('.editor-content td');
    cell.closest('.editor-content').focus();
    window.getSelection().selectAllChildren(cell);
  });
  await app.type('a');
  await app.press('Tab');
  await app.type('b');
  assert.deepEqual(await app.js(() => Array.from(document.querySelectorAll('.editor-content td'), (c) => c.textContent.trim())), ['a', 'b']);

  await app.press('ctrl+s');
  const saved = JSON.parse((await app.waitForDownload('Untitled Document.nlx')).text);
  assert.match(saved.content, /<b>bold<\/b>/);

  await app.press('ctrl+n');
  assert.equal(await app.js(() => tabs.findIndex((t) => t.id === nolviTest.activeTabId())), 1);
  await app.press('ctrl+PageUp');
  assert.equal(await app.js(() => tabs.findIndex((t) => t.id === nolviTest.activeTabId())), 0);
  await app.press('ctrl+Tab');
  assert.equal(await app.js(() => tabs.findIndex((t) => t.id === nolviTest.activeTabId())), 1);
  // The tab list: the active tab is its Tab stop, arrows switch.
  await app.js(() => document.querySelector('.tab.active .tab-label').focus());
  await app.press('Left');
  assert.deepEqual(await app.js(() => [tabs.findIndex((t) => t.id === nolviTest.activeTabId()), document.activeElement.getAttribute('role')]), [0, 'tab']);
  await app.press('ctrl+w');
  await app.waitFor(() => tabs.length === 1);
});
