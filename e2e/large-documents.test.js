'use strict';
// Large documents: grids read from large files are kept compact and drawn a
// window of rows at a time, opens in progress show it and can be cancelled,
// and large rich-text documents never lose an edit to their deferred storing.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { openFile, workspaceState } = require('./lib/open-files');
const { statusFields } = require('./workspace');

const app = useApp();

// A CSV of a header and `count` records with quoted commas, doubled quotes,
// line breaks inside quotes, CR LF endings, white space around fields and
// short rows, ending with LF; with the grid it must read as.
function bigCsv(count) {
  const lines = ['id,text,note'];
  const grid = [['id', 'text', 'note']];
  for (let i = 1; i <= count; i++) {
    let raw = `v${i}`;
    let value = raw;
    if (i % 3 === 0) [raw, value] = [`"a, ${i}"`, `a, ${i}`];
    if (i % 7 === 0) [raw, value] = [`"say ""${i}"""`, `say "${i}"`];
    if (i % 11 === 0) [raw, value] = [`"line\n${i}"`, `line\n${i}`];
    if (i % 19 === 0) [raw, value] = [` w${i} `, ` w${i} `];
    const note = `é${i % 10}`;
    const short = i % 17 === 0;
    lines.push(short ? `${i},${raw}` : `${i},${raw},${note}`);
    grid.push(short ? [String(i), value] : [String(i), value, note]);
    if (i % 13 === 0) lines[lines.length - 1] += '\r';
  }
  grid.push(['']);
  for (const row of grid) while (row.length < 20) row.push('');
  return { text: lines.join('\n') + '\n', grid };
}

const twoFrames = () => app.js(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Scrolls the grid to a fraction of its range; gives the row number at the top
// of the view, that row's cells and their data-r.
async function gridAt(fraction) {
  await app.js((f) => {
    const box = document.querySelector('.spreadsheet');
    box.scrollTop = f * (box.scrollHeight - box.clientHeight);
  }, fraction);
  await twoFrames();
  return app.js(() => {
    const box = document.querySelector('.spreadsheet');
    const rect = box.getBoundingClientRect();
    const headerHeight = box.querySelector('thead').getBoundingClientRect().height;
    const header = document.elementFromPoint(rect.left + 8, rect.top + headerHeight + 4).closest('tr').cells;
    return {
      number: Number(header[0].textContent),
      cells: Array.from(header)
        .slice(1, 4)
        .map((c) => [c.dataset.r, c.textContent]),
      visible: Math.floor((box.clientHeight - headerHeight) / 28),
      drawn: box.querySelectorAll('tbody tr').length,
    };
  });
}

test('a large CSV reads, scrolls, edits and saves like any grid', async () => {
  const { text, grid } = bigCsv(200000);
  await openFile(app, app.fixture('big.csv', text));
  const total = grid.length;
  const sample = [0, 1, 11, 12345, 199999, total - 1];
  assert.deepEqual(
    await app.js(
      (rows) => [tabs[0].content.length, Array.isArray(tabs[0].content), rows.map((r) => tabs[0].content[r])],
      sample,
    ),
    [total, true, sample.map((r) => grid[r])],
  );

  for (const fraction of [0, 0.5, 1]) {
    const view = await gridAt(fraction);
    const expected = 1 + Math.round(fraction * (total - view.visible));
    assert.ok(Math.abs(view.number - expected) <= 3, `at ${fraction}: row ${view.number}, expected about ${expected}`);
    const r = view.number - 1;
    assert.deepEqual(
      view.cells,
      grid[r].slice(0, 3).map((v) => [String(r), v]),
      `cells of row ${view.number}`,
    );
    assert.ok(view.drawn < 200, `only rows near the view are drawn (${view.drawn})`);
  }

  // The last rows are in view: replace a cell of the last record but one.
  const r = total - 2;
  await app.click(`td[data-r="${r}"][data-c="1"]`);
  await app.type('edited, far down');
  await app.press('Enter');
  grid[r][1] = 'edited, far down';
  assert.deepEqual(await app.js((row) => tabs[0].content[row], r), grid[r]);
  await gridAt(0);
  const back = await gridAt(1);
  assert.ok(back.number <= r + 1);
  assert.equal(
    await app.js((row) => document.querySelector(`td[data-r="${row}"][data-c="1"]`).textContent, r),
    grid[r][1],
  );

  // Only the edited record changes: every other byte of the file is as it was.
  await app.press('ctrl+s');
  const saved = await app.waitForDownload('big.csv');
  const lastRecord = text.lastIndexOf('\n', text.length - 2) + 1;
  assert.equal(saved.text, text.slice(0, lastRecord) + [grid[r][0], '"edited, far down"', grid[r][2]].join(',') + '\n');
});

test('a grid taller than WebKit can lay out scales its scroll range and still shows the right rows', async () => {
  const total = 1200000;
  await app.js((n) => createTab('tall.csv', 'csv', Array(n).fill(['x'])), total);
  assert.ok((await app.js(() => document.querySelector('.spreadsheet').scrollHeight)) < 33000000);
  for (const fraction of [0.5, 1]) {
    const view = await gridAt(fraction);
    const expected = 1 + Math.round(fraction * (total - view.visible));
    assert.ok(Math.abs(view.number - expected) <= 3, `at ${fraction}: row ${view.number}, expected about ${expected}`);
    assert.deepEqual(view.cells, [[String(view.number - 1), 'x']]);
  }
});

test('a long open shows its progress; Cancel and Escape stop it without a trace', async () => {
  const file = app.fixture('slow.csv', bigCsv(70000).text);
  // The worker that reads the file gets it two seconds late, so that the open lasts long enough
  // to be seen and stopped.
  const slowDown = () =>
    app.js(() => {
      window.Worker = class extends Worker {
        postMessage(...args) {
          setTimeout(() => super.postMessage(...args), 2000);
        }
      };
    });
  const progressShown = () =>
    !pageElements.openProgress.classList.contains('hidden') && pageElements.openProgressText.textContent;
  await slowDown();
  const before = await workspaceState(app);

  for (const stop of [() => app.click('.open-cancel'), () => app.press('Escape')]) {
    await app.click('#openButton');
    await app.$('#fileInput').sendKeys(file);
    const shown = await app.waitFor(progressShown, { message: 'the open progress' });
    assert.match(shown, /^Opening slow\.csv… \d+%$/);
    await stop();
    await app.waitFor(() => pageElements.openProgress.classList.contains('hidden'));
    await app.js(() => new Promise((r) => setTimeout(r, 500)));
    assert.deepEqual(await workspaceState(app), before);
  }

  const tab = await openFile(app, file);
  assert.equal(tab.id, before.tabCounter + 1, 'cancelled opens used no tab id');
  assert.deepEqual((await workspaceState(app)).recent, ['slow.csv']);
});

test('a large document keeps every keystroke, however soon it is saved, switched or closed', async () => {
  const paragraphs = Array.from({ length: 4000 }, (_, i) => `<p>paragraph ${i} holds a few words</p>`);
  await openFile(app, app.fixture('long.html', paragraphs.join('')));
  await app.click('.editor-content p');
  await app.press('ctrl+Home');
  await app.type('typed ');
  await app.press('ctrl+s');
  const saved = JSON.parse((await app.waitForDownload('long.nlx')).text);
  assert.ok(saved.content.startsWith('<p>typed paragraph 0 '), saved.content.slice(0, 40));

  // Six words a paragraph, and one typed.
  const words = 4000 * 6 + 1;
  const wordCount = (n) =>
    app.waitFor((count) => document.getElementById('statusWords').textContent === `${count} words`, {}, n);
  await wordCount(words);
  await app.type('more ');
  assert.equal((await statusFields(app))[1], '(modified)');
  await wordCount(words + 1);

  await app.type('switch ');
  await app.js(() => newDocument());
  const content = await app.js(() => tabs[0].content);
  assert.ok(content.startsWith('<p>typed more switch paragraph 0 '));

  // Shown again, the edited markup is prepared in steps while the editor waits; then it is all there.
  await app.js(() => switchTab(tabs[0].id));
  assert.equal(await app.js(() => liveEditor.getAttribute('aria-busy')), 'true');
  await app.waitFor(() => liveEditor.isContentEditable && !liveEditor.hasAttribute('aria-busy'));
  assert.equal(await app.js(() => editorMarkup(liveEditor)), content);
});

// The view's middle paragraph's number, after the window settled at a fraction of the scroll range.
async function paragraphAt(fraction) {
  await app.js((f) => {
    const editor = document.querySelector('.editor-content');
    editor.scrollTop = f * (editor.scrollHeight - editor.clientHeight);
  }, fraction);
  await twoFrames();
  return app.js(() => {
    const editor = document.querySelector('.editor-content');
    const rect = editor.getBoundingClientRect();
    // The point may fall between two paragraphs' boxes.
    for (let y = rect.top + rect.height / 2; y < rect.bottom; y += 6) {
      const shown = document.elementFromPoint(rect.left + rect.width / 2, y)?.closest('p');
      if (shown) return Number(shown.textContent.match(/paragraph (\d+)/)[1]);
    }
    return null;
  });
}

test('a large document is edited in a window of its blocks; every reader and undo see all of it', async () => {
  // Large enough to be windowed; the engine takes long to replace a document of many blocks.
  const count = 3000;
  const original = Array.from({ length: count }, (_, i) => `<p>paragraph ${i} holds a few words</p>`).join('');
  await openFile(app, app.fixture('window.html', original));
  const markup = () => app.js(() => editorMarkup(liveEditor));
  const inEditor = () => app.js(() => document.querySelectorAll('.editor-content p').length);
  assert.ok((await inEditor()) < count / 4, 'only a window of the blocks is in the editor');

  // The scroll range is the whole document's: a place in it shows the paragraph there.
  for (const fraction of [0.5, 1, 0.25, 0.75, 0]) {
    const shown = await paragraphAt(fraction);
    assert.ok(Math.abs(shown - fraction * count) < count * 0.08, `at ${fraction} paragraph ${shown} shows`);
    assert.ok((await inEditor()) < count / 4);
  }
  assert.equal(await markup(), original);

  // Edits far apart, with window moves between them: the middle, the end, the start.
  const middle = await paragraphAt(0.5);
  await app.click(
    `.editor-content p:nth-child(${(await app.js((n) => Array.from(document.querySelectorAll('.editor-content p')).findIndex((p) => p.textContent.startsWith(`paragraph ${n} `)), middle)) + 1})`,
  );
  await app.press('Home');
  await app.type('mid ');
  await app.press('ctrl+End');
  await app.type(' end');
  await app.press('ctrl+Home');
  await app.type('start ');
  const edited = original
    .replace('<p>paragraph 0 ', '<p>start paragraph 0 ')
    .replace(`<p>paragraph ${middle} `, `<p>mid paragraph ${middle} `)
    .replace(/words<\/p>$/, 'words end</p>');
  assert.equal(await markup(), edited);
  await app.waitFor((n) => document.getElementById('statusWords').textContent === `${n} words`, {}, count * 6 + 3);

  // Undo and redo through the menus' path, each crossing the window's moves.
  const undo = (redo) => app.js((r) => hostRunOperation(r ? 'redo' : 'undo'), redo);
  for (let i = 0; i < 3; i++) await undo(false);
  assert.equal(await markup(), original);
  for (let i = 0; i < 3; i++) await undo(true);
  assert.equal(await markup(), edited);

  // Find goes to a match held out of the editor; Replace All is one undo step.
  await app.js(() => openFindBar(true));
  await app.js(
    (wanted) => {
      const query = document.getElementById('findQuery');
      query.value = wanted;
      query.dispatchEvent(new Event('input', { bubbles: true }));
    },
    `paragraph ${count - 10} holds`,
  );
  assert.equal(await app.text('#findCount'), '1 of 1');
  assert.ok(
    await app.js(() => liveEditor.contains(findState.ranges[0].startContainer)),
    'the match is brought into the editor',
  );
  await app.js(() => {
    document.getElementById('findQuery').value = 'holds';
    document.getElementById('replaceText').value = 'has';
    runFind(false);
    replaceAllMatches();
  });
  await app.waitFor(() => !documentReplaceAll);
  assert.equal(await markup(), edited.replaceAll('holds', 'has'));
  await undo(false);
  assert.equal(await markup(), edited);

  // Select All takes in the held blocks where they are: deleting them and undoing gives them back.
  await app.js(() => closeFindBar());
  await app.click('.editor-content p');
  await app.press('ctrl+a');
  await app.press('Delete');
  assert.ok((await markup()).length < 100);
  await undo(false);
  assert.equal(await markup(), edited);

  await app.press('ctrl+s');
  assert.equal(JSON.parse((await app.waitForDownload('window.nlx')).text).content, edited);
});

// What a real paste into a text area of the page gives: the clipboard's text.
async function pastedText() {
  await app.js(() => {
    const area = document.createElement('textarea');
    area.id = 'pasteHere';
    document.body.append(area);
    area.focus();
  });
  await app.press('ctrl+v');
  return app.js(() => {
    const area = document.getElementById('pasteHere');
    area.remove();
    return area.value;
  });
}

test('Select All selects a large document where its blocks are held: Copy, Cut and typing act on all of it, undo brings it back', async () => {
  const count = 3000;
  const texts = Array.from({ length: count }, (_, i) => `paragraph ${i} holds a few words`);
  const original = texts.map((text) => `<p>${text}</p>`).join('');
  await openFile(app, app.fixture('all.html', original));
  const markup = () => app.js(() => editorMarkup(liveEditor));
  const inEditor = () => app.js(() => document.querySelectorAll('.editor-content p').length);
  const undo = (redo) => app.js((r) => document.execCommand(r ? 'redo' : 'undo'), redo);
  await app.click('.editor-content p:nth-child(3)');
  await app.press('ctrl+a');
  assert.ok((await inEditor()) < count / 4, 'the held blocks stay held');
  // Moving the view moves the window; everything stays selected.
  await paragraphAt(0.6);
  assert.ok(await app.js(() => liveEditor.classList.contains('whole-document-selected')));
  await app.press('ctrl+c');
  assert.equal(await pastedText(), texts.join('\n'));

  await app.click('.editor-content p');
  await app.press('ctrl+a');
  await app.press('ctrl+x');
  assert.doesNotMatch(await markup(), /paragraph/);
  await undo(false);
  assert.ok((await markup()) === original, 'the cut undone');
  assert.equal(await pastedText(), texts.join('\n'));

  await app.click('.editor-content p');
  await app.press('ctrl+a');
  await app.type('new');
  const typed = await markup();
  assert.ok(/new/.test(typed) && !/paragraph/.test(typed), typed);
  await undo(false);
  assert.ok((await markup()) === original, 'the typing undone');
  await undo(true);
  assert.equal(await markup(), typed);
  await undo(false);
  assert.ok((await markup()) === original, 'the typing undone again');
  assert.ok((await inEditor()) < count / 4);

  // A format from the toolbar reaches every paragraph, held ones too.
  await app.click('.editor-content p');
  await app.press('ctrl+a');
  await app.click('[data-action="execCmd"][data-argument="bold"]');
  const bold = await markup();
  assert.ok(!/<p>paragraph/.test(bold) && bold.split('<b>').length > count, 'every paragraph bold');
  await undo(false);
  assert.ok((await markup()) === original, 'the format undone');
  await app.press('ctrl+s');
  assert.equal(JSON.parse((await app.waitForDownload('all.nlx')).text).content, original);
});

test('Replace All in a large text replaces the matches of its held blocks where they are, as one undo step', async () => {
  const lines = Array.from({ length: 40000 }, (_, i) => (i % 7 === 0 ? `line ${i} has a word & more` : `line ${i}`));
  const text = lines.join('\n') + '\n';
  await openFile(app, app.fixture('many.txt', text));
  await app.js(() => openFindBar(true));
  await app.js(() => {
    document.getElementById('findQuery').value = 'word';
    document.getElementById('replaceText').value = 'term';
    runFind(false);
  });
  await app.waitFor(() => document.getElementById('findCount').textContent === '1 of 5715');
  await app.js(() => replaceAllMatches());
  await app.waitFor(() => document.getElementById('findCount').textContent === 'No matches', { timeoutMs: 30000 });
  assert.ok((await app.js(() => liveEditor.textContent.length)) < text.length / 10, 'the held blocks stay held');
  await app.js(() => saveFile());
  assert.ok((await app.waitForDownload('many.txt')).text === text.replaceAll('word', 'term'), 'every match replaced');

  // Undo and redo, each after the window moved along the replaced blocks.
  for (const [step, fraction, expected] of [
    ['undo', 0.5, text],
    ['redo', 0.8, text.replaceAll('word', 'term')],
    ['undo', 0.1, text],
  ]) {
    await app.js((f) => {
      liveEditor.scrollTop = f * liveEditor.scrollHeight;
    }, fraction);
    await twoFrames();
    app.clearEvents();
    app.clearDownloads();
    await app.js((s) => document.execCommand(s), step);
    await app.js(() => saveFile());
    assert.ok((await app.waitForDownload('many.txt')).text === expected, `after ${step}: the whole text as it should be`);
  }
});

test('typing after the view was dragged far from the caret types at the caret', async () => {
  const original = Array.from({ length: 3000 }, (_, i) => `<p>paragraph ${i} holds a few words</p>`).join('');
  await openFile(app, app.fixture('caret.html', original));
  await app.click('.editor-content p:nth-child(2)');
  await app.press('Home');
  // As a drag of the scroll bar does: the window moves to the view, away from the caret.
  assert.ok((await paragraphAt(0.9)) > 2000);
  await app.type('here ');
  assert.equal(
    await app.js(() => editorMarkup(liveEditor)),
    original.replace('<p>paragraph 1 ', '<p>here paragraph 1 '),
  );
  assert.ok((await paragraphAt(0)) < 100);
});

test('a large document shown a part at a time has the markup of the whole at every step', async () => {
  const outcome = await app.js(() => {
    const para = (i) => `<p>para ${i} with <b>bold</b> words</p>`;
    const documents = {
      'one wrapper holding nearly all':
        '<h1>t</h1><div class="w">' + Array.from({ length: 6000 }, (_, i) => para(i)).join('') + '</div><p>after</p>',
      'wrappers in wrappers':
        '<div><ul>' +
        Array.from({ length: 12000 }, (_, i) => `<li>${para(i)}<ol><li>x${i}</li></ol></li>`).join('') +
        '</ul><p>mid</p></div><p>end</p>',
    };
    const results = {};
    for (const [name, markup] of Object.entries(documents)) {
      const editor = document.createElement('div');
      editor.contentEditable = 'true';
      document.getElementById('editorArea').replaceChildren(editor);
      const whole = document.createElement('div');
      whole.innerHTML = markup;
      splitLongPreformattedBlocks(whole);
      fillLargeEditor(editor, markup);
      const steps = [];
      while (heldBlocks.has(editor) && steps.length < 1000) {
        steps.push(editorMarkup(editor) === whole.innerHTML);
        showHeldBlocks(editor, 12000);
      }
      results[name] = {
        parts: steps.length > 1,
        everyStep: steps.every(Boolean),
        shown: editor.innerHTML === whole.innerHTML,
      };
    }
    return results;
  });
  for (const [name, result] of Object.entries(outcome)) {
    assert.deepEqual(result, { parts: true, everyStep: true, shown: true }, name);
  }
});

test('a large text file is edited in blocks but saves as its own text', async () => {
  // Blank lines and runs of them fall on the edges of the editor's blocks too.
  const lines = [];
  for (let i = 1; i < 9000; i++)
    lines.push(i % 37 === 0 ? '' : i % 101 === 0 ? '\n\n' : `line ${i} ${'x'.repeat(i % 60)}`);
  const text = lines.join('\n') + '\n';
  await openFile(app, app.fixture('notes.txt', text));
  assert.ok((await app.js(() => document.querySelectorAll('.editor-content pre').length)) > 1);
  await app.click('.editor-content pre');
  await app.press('ctrl+Home');
  await app.type('Z');
  await app.press('ctrl+s');
  assert.equal((await app.waitForDownload('notes.txt')).text, 'Z' + text);
});

test('a text of megabytes is shown from the pieces it was read in, and saves as its own text, unedited or edited', async () => {
  // A CR LF and a character of three bytes cut by the pieces of 1 MiB the file is decoded in,
  // runs of blank lines, and characters its markup escapes.
  const MIB = 1024 * 1024;
  const line = (i) => (i % 29 === 0 ? '\r\n\r\n\r\n' : `line ${i} & <b>é</b> ${'y'.repeat(i % 50)}\r\n`);
  let text = 'x'.repeat(MIB - 1) + '\r\n';
  for (let i = 1; Buffer.byteLength(text) < 2 * MIB - 100; i++) text += line(i);
  text += 'z'.repeat(2 * MIB - 1 - Buffer.byteLength(text)) + '€\r\n';
  for (let i = 1; i < 20000; i++) text += line(i);
  const tab = await openFile(app, app.fixture('long.txt', text));
  assert.equal(tab.file.lineEnding, '\r\n');
  await app.js(() => saveFile());
  assert.ok((await app.waitForDownload('long.txt')).text === text, 'saved unedited: the file as it was');
  app.clearEvents();
  app.clearDownloads();
  await app.click('.editor-content pre');
  await app.press('ctrl+Home');
  await app.type('Z');
  await app.js(() => saveFile());
  assert.ok((await app.waitForDownload('long.txt')).text === 'Z' + text, 'saved edited: its text as shown');
});

test('a large document with long image addresses reads back whole, whenever its markup is read', async () => {
  const outcome = await app.js(async () => {
    // Images of distinct addresses long enough to be put in after parsing, among enough text to
    // be a large document.
    const address = (i) => 'data:image/png;base64,' + String(i).padStart(4, '0') + 'A'.repeat(6000);
    const body = Array.from({ length: 40 }, (_, i) => `<p>para ${i} ${'words '.repeat(500)}</p><p><img src="${address(i)}"></p>`);
    const documents = {
      'images among paragraphs': body.join(''),
      // Text that reads like an image's address is text, not an image.
      'text that reads like an address': body.join('') + `<p> src="${address(99)}"</p>`,
      'an address with an entity': body.join('') + `<p><img src="${address(98)}&amp;x"></p>`,
    };
    const frames = (n) => new Promise((resolve) => {
      const next = () => (n-- > 0 ? requestAnimationFrame(next) : resolve());
      next();
    });
    const results = {};
    for (const [name, markup] of Object.entries(documents)) {
      const whole = document.createElement('div');
      whole.innerHTML = markup;
      // Made in one step, or prepared a piece at a time as an open prepares it (the pieces cut
      // between the images).
      for (const how of ['in one step', 'prepared in pieces']) {
        const result = {};
        for (const when of ['read at once', 'read later']) {
          const editor = document.createElement('div');
          editor.contentEditable = 'true';
          document.getElementById('editorArea').replaceChildren(editor);
          if (how === 'in one step') {
            fillLargeEditor(editor, markup);
          } else {
            await prepareLargeDocument(markup, () => Promise.resolve(), () => false);
            fillLargeEditor(editor, markup, takePreparedDocument(markup));
          }
          if (when === 'read later') await frames(60);
          result[when] = editorMarkup(editor) === whole.innerHTML;
        }
        results[name + ', ' + how] = result;
      }
    }
    return results;
  });
  for (const [name, result] of Object.entries(outcome)) {
    assert.deepEqual(result, { 'read at once': true, 'read later': true }, name);
  }
});

// The window of a large text is measured in its first frame: Ctrl+End pressed before that left
// the window where it was, so the typing landed mid-text.
test('Ctrl+End pressed before a large text shown again is painted goes to its end', async () => {
  const lines = Array.from({ length: 6000 }, (_, i) => `line ${i} of a text long enough to be edited in a window`);
  const text = '\n\n' + lines.join('\n') + '\n';
  await openFile(app, app.fixture('shown-again.txt', text));
  await app.click('.editor-content pre');
  await app.press('ctrl+End');
  await app.type('!');
  // Saved first, as a user does: the text is then shown again from markup made anew.
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('shown-again.txt')).text, text.slice(0, -1) + '!\n');
  app.clearDownloads();
  app.clearEvents();
  await app.js(() => newDocument('doc'));
  // The page's frame callbacks wait until the keys are in, as on a machine too busy to paint.
  await app.js(() => {
    const frames = [];
    window.heldFrames = { frames, own: window.requestAnimationFrame };
    window.requestAnimationFrame = (callback) => frames.push(callback);
  });
  await app.press('ctrl+PageUp');
  await app.waitFor(() => document.querySelector('.editor-content:not([aria-busy]) pre'), { message: 'the text shown again' });
  await app.click('.editor-content pre');
  await app.press('ctrl+End');
  await app.type('?');
  await app.js(() => {
    window.requestAnimationFrame = window.heldFrames.own;
    for (const callback of window.heldFrames.frames) requestAnimationFrame(callback);
  });
  await app.js(() => saveFile());
  assert.equal((await app.waitForDownload('shown-again.txt')).text, text.slice(0, -1) + '!?\n');
});
