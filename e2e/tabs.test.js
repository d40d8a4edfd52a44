'use strict';
// Tabs, documents and the status bar: ids, the neighbour rule, the close
// question, names shown as text, the status after each kind of document.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp, launchShippedApp } = require('./lib');
const { statusFields, tabState, isShown } = require('./workspace');

describe('in the page', () => {
  const app = useApp();

  test('ids grow for the page lifetime and a closed active tab hands over to its left neighbour', async () => {
    await app.js(() => newDocument());
    assert.deepEqual((await tabState(app)).ids, [1]);
    await app.js(() => closeTab(1));
    await app.js(() => {
      newDocument();
      newDocument('txt');
      newDocument('sheet');
      newDocument();
    });
    let state = await tabState(app);
    assert.deepEqual([state.ids, state.activeTabId], [[2, 3, 4, 5], 5]);

    await app.js(() => closeTab(5));
    assert.equal((await tabState(app)).activeTabId, 4);

    await app.js(() => switchTab(2));
    await app.js(() => closeTab(2));
    state = await tabState(app);
    assert.deepEqual([state.ids, state.activeTabId], [[3, 4], 3], 'the new first tab takes over');

    await app.js(() => closeTab(4));
    state = await tabState(app);
    assert.deepEqual([state.ids, state.activeTabId], [[3], 3], 'closing another tab keeps the active one');
    assert.deepEqual(state.shown.map((t) => t.active), [true]);

    await app.js(() => closeTab(99));
    assert.deepEqual((await tabState(app)).ids, [3], 'an unknown id changes nothing');
  });

  test('closing the last tab brings back the welcome screen and hides the format toolbar', async () => {
    await app.js(() => newDocument());
    const editor = await app.js(() => document.querySelector('.editor-content') !== null);
    assert.ok(editor);
    await app.js(() => closeTab(nolviTest.activeTabId()));
    assert.ok(await isShown(app, '#editorArea > #welcomeScreen'));
    assert.equal(await isShown(app, '#formatToolbar'), false);
    assert.deepEqual(await statusFields(app), ['No file open', '', '', '—']);
    assert.deepEqual(await app.js(() => [tabs.length, nolviTest.activeTabId()]), [0, null]);
  });

  test('a click on a close mark closes that tab without switching to it', async () => {
    await app.js(() => {
      newDocument('txt');
      newDocument('sheet');
    });
    const firstTab = (await app.$$('#tabBar .tab'))[0];
    await app.driver.actions().move({ origin: firstTab }).perform();
    await firstTab.findElement({ css: '.close' }).click();
    const state = await tabState(app);
    assert.deepEqual([state.ids, state.activeTabId], [[2], 2]);
    assert.equal((await statusFields(app))[3], 'SHEET');
  });

  test('a click on a tab switches to it; on the active tab it rebuilds the editor from the stored content', async () => {
    await app.js(() => {
      createTab('a.html', 'doc', '<p>first</p>');
      createTab('b.html', 'doc', '<p>second</p>');
    });
    await (await app.$$('#tabBar .tab'))[0].click();
    assert.equal(await app.js(() => nolviTest.activeTabId()), 1);
    assert.equal(await app.text('.editor-content'), 'first');
    await app.js(() => {
      window.oldEditor = document.querySelector('.editor-content');
    });
    await (await app.$$('#tabBar .tab'))[0].click();
    assert.deepEqual(
      await app.js(() => [window.oldEditor.isConnected, document.querySelector('.editor-content').innerHTML]),
      [false, '<p>first</p>']);
  });

  test('a modified tab asks before closing: Cancel keeps everything, Close Without Saving drops it', async () => {
    await app.js(() => {
      newDocument('txt');
      newDocument();
    });
    await app.click('.editor-content');
    await app.type('more');
    const before = await tabState(app);
    assert.equal(before.shown[1].text, 'Untitled Document •');

    await app.js(() => void closeTab(2));
    assert.equal(await app.text('dialog .dialog-message'), 'Save changes to “Untitled Document” before closing?');
    await app.click('dialog [data-argument="cancel"]');
    assert.deepEqual(await tabState(app), before);
    assert.match(await app.js(() => tabs[1].content), /more/);

    await app.js(() => void closeTab(2));
    await app.click('dialog [data-argument="discard"]');
    await app.waitFor(() => tabs.length === 1);
    assert.equal(await app.js(() => nolviTest.activeTabId()), 1);

    // An unmodified tab closes without a question.
    await app.js(() => closeTab(1));
    assert.equal(await app.js(() => tabs.length), 0);
  });

  test('names with markup characters show literally in the tab bar and the status bar', async () => {
    const name = '<b>bold</b> &amp; <img src=x onerror="window.ran=1">.txt';
    await app.js((n) => createTab(n, 'txt', ''), name);
    const tab = (await tabState(app)).shown[0];
    assert.equal(tab.text, name);
    assert.equal((await statusFields(app))[0], name);
    assert.deepEqual(await app.js(() => [document.querySelectorAll('#tabBar b, #tabBar img, .statusbar img').length, window.ran]), [0, null]);
  });

  test('the status bar after each kind of new document', async () => {
    const cases = [
      ['+ button', () => document.querySelector('#tabBar .tab-new').click(), ['Untitled Document', '', '2 words', 'DOC']],
      ['plain text', () => newDocument('txt'), ['Untitled.txt', '', '0 words', 'TXT']],
      ['spreadsheet', () => newDocument('sheet'), ['Untitled Spreadsheet', '', '', 'SHEET']],
      ['grid under another type', () => createTab('odd', 'doc', [['a']]), ['odd', '', '', 'DOC']],
      // A PDF tab without its file (from a native document) shows what it holds as text.
      ['pdf', () => createTab('scan.pdf', 'pdf', 'pdf'), ['scan.pdf', '', '1 words', 'PDF']],
    ];
    for (const [label, make, expected] of cases) {
      await app.reload();
      await app.js(make);
      assert.deepEqual(await statusFields(app), expected, label);
    }
  });

  test('two new documents in a row are both named Untitled Document', async () => {
    await app.click('#tabBar .tab-new');
    await app.click('#tabBar .tab-new');
    assert.deepEqual(await app.js(() => tabs.map((t) => t.name)), ['Untitled Document', 'Untitled Document']);
  });

  test('word count: blocks, line breaks, cells and every Unicode space separate words; scripts do not run', async () => {
    const cases = [
      ['<p>one</p><p>two</p>', '2 words'],
      ['one<br>two<b>three</b>', '2 words'],
      ['<table><tr><td>a</td><td>b</td></tr></table>', '2 words'],
      ['<p>one</p> <p>two</p>', '2 words'],
      ['a\u00a0b\u2003c\ufeffd', '4 words'],
      ['&nbsp;&nbsp;', '0 words'],
      ['fish&amp;chips', '1 words'],
      ['<img src=x onerror="window.counted=1">x', '1 words'],
      ['<script>window.counted=1</script>', '0 words'],
      ['', '0 words'],
    ];
    for (const [content, expected] of cases) {
      await app.js((c) => createTab('count', 'doc', c), content);
      assert.equal((await statusFields(app))[2], expected, JSON.stringify(content));
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await app.js(() => window.counted), null);
  });

  test('a type outside the icon table shows the default icon and opens in the rich-text editor', async () => {
    for (const type of ['zzz', 'constructor', 'docx']) {
      await app.js((t) => createTab('x.' + t, t, '<p>hi</p>'), type);
      assert.equal(await app.js(() => document.querySelector('#tabBar .tab.active span').textContent), '📄', type);
      assert.ok(await isShown(app, '.editor-content'), type);
    }
  });


  // Fourteen tabs overflow the strip of a 1280-pixel window. Clicks are real pointer clicks at
  // window coordinates; what each shows is read from the layout.
  test('with more tabs than fit, the + button covers no tab, a click picks the tab under it, and the active tab shows whole', async () => {
    const win = await app.window();
    const { width, height } = await app.x11.geometry(win);
    // The view lies under the window's menu bar, across the window's width.
    const top = height - (await app.js(() => window.innerHeight));
    const layout = () =>
      app.js(() => {
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        };
        const list = document.getElementById('tabList');
        const active = list.querySelector('.tab.active');
        return {
          count: list.children.length,
          active: active ? Array.prototype.indexOf.call(list.children, active) : -1,
          list: box(list),
          tab: active && box(active),
          close: active && box(active.querySelector('.close')),
          button: box(document.querySelector('#tabBar .tab-new')),
        };
      });
    const atPoint = (x, y) =>
      app.js(
        (px, py) => {
          const el = document.elementFromPoint(px, py);
          const tab = el && el.closest('.tab');
          if (!tab) return { what: el ? el.className || el.localName : null };
          return { what: el.closest('.close') ? 'close' : 'tab', index: Array.prototype.indexOf.call(tab.parentNode.children, tab) };
        },
        x,
        y,
      );
    const assertShownWhole = async (shown, label) => {
      assert.ok(shown.tab.left >= shown.list.left - 0.5 && shown.tab.right <= shown.list.right + 0.5, `${label}: the active tab lies in the strip: ${JSON.stringify(shown)}`);
      const middle = (b) => [(b.left + b.right) / 2, (b.top + b.bottom) / 2];
      assert.deepEqual(await atPoint(...middle(shown.close)), { what: 'close', index: shown.active }, `${label}: its close mark shows`);
    };

    for (let made = 1; made <= 14; made++) {
      const before = await layout();
      await app.x11.click(win, (before.button.left + before.button.right) / 2, top + (before.button.top + before.button.bottom) / 2);
      await app.waitFor((n) => document.querySelectorAll('#tabList .tab').length === n, { message: `tab ${made}` }, made);
      const shown = await layout();
      assert.equal(shown.active, made - 1, 'the new tab is the active one');
      assert.ok(shown.button.left >= shown.list.right - 0.5, `the + button lies beside the strip: ${JSON.stringify(shown)}`);
      await assertShownWhole(shown, `new tab ${made}`);
    }
    assert.ok((await app.js(() => document.getElementById('tabList').scrollWidth)) > width, 'the tabs do not all fit');

    // Across the strip, wherever the + button once lay over the tabs, a click picks the tab under
    // the pointer and makes nothing.
    const strip = (await layout()).list;
    for (let x = strip.left + 20; x < strip.right - 10; x += 45) {
      const y = (strip.top + strip.bottom) / 2;
      let under = await atPoint(x, y);
      let at = x;
      // A close mark closes; the test means a tab's label, the next one's here.
      if (under.what === 'close') {
        at = x + 25;
        under = await atPoint(at, y);
      }
      assert.equal(under.what, 'tab', `a tab lies under x = ${at}: ${JSON.stringify(under)}`);
      await app.x11.click(win, at, top + y);
      await app.waitFor((i) => document.querySelector('#tabList .tab.active') === document.querySelectorAll('#tabList .tab')[i], { message: `tab ${under.index + 1} chosen` }, under.index);
      const shown = await layout();
      assert.equal(shown.count, 14, 'a click on a tab makes no new document');
      await assertShownWhole(shown, `clicked tab ${under.index + 1}`);
    }

    // Ctrl+Tab through every tab, wrapping to the first.
    for (let step = 0; step < 14; step++) {
      const { active } = await layout();
      await app.x11.key(win, 'ctrl+Tab');
      await app.waitFor((i) => document.querySelector('#tabList .tab.active') === document.querySelectorAll('#tabList .tab')[i], { message: 'Ctrl+Tab' }, (active + 1) % 14);
      await assertShownWhole(await layout(), `Ctrl+Tab to tab ${((active + 1) % 14) + 1}`);
    }
  });
});

// The shipped program, played as a user: the window manager's close ends it at once. (With a
// modified tab the host asks first; the page itself never asks on leaving.)
test('closing the window of an untouched workspace ends the program', async () => {
  // The window shows before its page has loaded; nothing tells the outside when it has.
  const pageLoaded = () => sleep(3000);
  const untouched = await launchShippedApp();
  try {
    await pageLoaded();
    await untouched.x11.key(untouched.window, 'ctrl+n');
    await untouched.x11.close(untouched.window);
    assert.equal((await untouched.exited).code, 0);
  } finally {
    untouched.kill();
  }
});
