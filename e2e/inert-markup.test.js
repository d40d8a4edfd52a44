'use strict';
// Document markup is shown and edited, never run: script in every disguise
// stays inert when a document is shown, shown again, clicked, opened from a
// file or pasted.

const test = require('node:test');
const assert = require('node:assert/strict');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

// Long enough for failed image loads, frames and refreshes to have happened.
const SETTLE_MS = 400;

// Each payload sets window.pwned, creates a tab, navigates, or takes over part
// of the page if it runs; `click` names an element a user might click.
const PAYLOADS = [
  { name: 'script element', html: `<p>a</p><script>window.pwned = 'script'</script>` },
  { name: 'img onerror', html: `<img src="x" onerror="window.pwned = 'img'">` },
  { name: 'svg onload', html: `<svg onload="window.pwned = 'svg'"><circle r="5"></circle></svg>` },
  { name: 'javascript: link', html: `<a class="bait" href="javascript:window.pwned='link'">click me</a>`, click: 'a.bait' },
  { name: 'svg javascript: link', html: `<svg width="50" height="20"><a class="bait" href="javascript:window.pwned='svglink'"><text y="15">go</text></a></svg>`, click: 'a.bait' },
  { name: 'iframe srcdoc', html: `<iframe srcdoc="<script>parent.pwned = 'iframe'</script>"></iframe>` },
  { name: 'meta refresh', html: `<meta http-equiv="refresh" content="0;url=nolvi://localhost/?refreshed">` },
  { name: 'base element', html: `<base href="https://example.invalid/"><p>b</p>` },
  { name: 'own handler text on a button', html: `<button class="bait" onclick="newDocument()">new</button>`, click: 'button.bait' },
  { name: 'own handler text on img onerror', html: `<img src="x" onerror="newDocument()">` },
  { name: 'own handler text on details ontoggle', html: `<details open ontoggle="newDocument()"><summary>s</summary></details>` },
  { name: 'form submission', html: `<form action="nolvi://localhost/?submitted"><button class="bait">go</button></form>`, click: 'button.bait' },
  { name: 'page-wide style sheet', html: `<style>.toolbar, .tab-bar { display: none }</style><p>styled</p>` },
  { name: 'id of a page element', html: `<div id="fileInput"></div><div id="statusFile"></div>` },
  { name: 'mathml link', html: `<math><mtext><a class="bait" href="javascript:window.pwned='math'">m</a></mtext></math>`, click: 'a.bait' },
];

// The checks after a payload was shown: nothing ran and the page is intact.
async function assertInert(label, tabCount) {
  await sleep(SETTLE_MS);
  const state = await app.js(() => ({
    pwned: window.pwned,
    sameDocument: window.marker === 'still here',
    location: location.href === window.startLocation,
    baseURI: document.baseURI === window.startLocation,
    title: document.title,
    tabs: tabs.length,
    toolbarShown: document.querySelector('.toolbar').getClientRects().length > 0,
    tabBarShown: document.getElementById('tabBar').getClientRects().length > 0,
    fileInput: document.getElementById('fileInput').tagName,
    statusFile: document.getElementById('statusFile').parentElement.className,
  }));
  assert.deepEqual(state, {
    pwned: null,
    sameDocument: true,
    location: true,
    baseURI: true,
    title: 'Morvane Nolvi',
    tabs: tabCount,
    toolbarShown: true,
    tabBarShown: true,
    fileInput: 'INPUT',
    statusFile: 'statusbar-left',
  }, label);
}

async function clickIfPresent(css) {
  if (!css) return;
  const targets = await app.$$(`.editor-content ${css}`);
  for (const el of targets) {
    try {
      await el.click();
    } catch (e) {
      // WebDriver finds no click point on some SVG and MathML elements: press the
      // mouse over the element's box instead, as a user would.
      if (e.name !== 'ElementNotInteractableError') throw e;
      const [x, y] = await app.js((target) => {
        const box = target.getBoundingClientRect();
        return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
      }, el);
      await app.driver.actions().move({ x, y }).click().perform();
    }
  }
}

test('payloads shown as documents run nothing, also when shown again and clicked', async () => {
  for (const payload of PAYLOADS) {
    await app.reload();
    await app.js(() => {
      window.marker = 'still here';
      window.startLocation = location.href;
    });
    await app.js((html) => createTab('payload.html', 'doc', html), payload.html);
    await clickIfPresent(payload.click);
    await assertInert(`${payload.name}, first render`, 1);

    await app.js(() => newDocument('txt'));
    await app.js(() => switchTab(1));
    await clickIfPresent(payload.click);
    await assertInert(`${payload.name}, after a tab switch`, 2);
    // The document itself is kept as the user has it; only what is shown is cleaned.
    assert.equal(await app.js(() => tabs[0].content), payload.html, payload.name);
  }
});

test('payloads in HTML files opened through the chooser run nothing, small or large', async () => {
  const payloads = PAYLOADS.map((p) => p.html).join('\n');
  const filler = Array.from({ length: 2500 }, (_, i) => `<p>paragraph ${i} with <b>some</b> words</p>`).join('\n');
  // A large document is sanitized a piece at a time as it opens: the payloads fall in several.
  const files = [
    ['payload.html', payloads],
    ['large-payload.html', [filler, payloads, filler, payloads].join('\n')],
  ];
  for (const [name, html] of files) {
    await app.reload();
    await app.js(() => {
      window.marker = 'still here';
      window.startLocation = location.href;
    });
    await openFile(app, app.fixture(name, html));
    for (const css of ['a.bait', 'button.bait']) await clickIfPresent(css);
    await assertInert(name, 1);
    assert.equal(await app.js(() => tabs[0].type), 'doc');
    const [shown, sanitizedWhole] = await app.js(() => [
      editorMarkup(liveEditor),
      DOMPurify.sanitize(tabs[0].content, SANITIZER_SETTINGS),
    ]);
    assert.equal(shown, sanitizedWhole, `${name} shows what sanitizing it whole gives`);
  }
});

test('a real paste goes through the editor and comes out clean', async () => {
  await app.js(() => {
    window.marker = 'still here';
    window.startLocation = location.href;
    // A rich document: a plain-text note takes only the plain text of a paste.
    newDocument('doc');
  });
  await app.type('x');
  await app.press('ctrl+a');
  const pasted = `<b>safe</b><img src="x" onerror="newDocument()"><script>window.pwned='paste'</script>`;
  // A real copy whose clipboard data the page's own copy event fills in.
  await app.js((html) => {
    document.addEventListener('copy', (e) => {
      e.clipboardData.setData('text/html', html);
      e.clipboardData.setData('text/plain', 'plain');
      e.preventDefault();
    }, { once: true });
  }, pasted);
  await app.press('ctrl+c');
  await app.press('End');
  await app.press('ctrl+v');
  await app.waitFor(() => /safe/.test(tabs[0].content));
  await assertInert('paste', 1);
  const editor = await app.js(() => document.querySelector('.editor-content').innerHTML);
  assert.match(editor, /<b>safe<\/b>/);
  assert.doesNotMatch(editor, /onerror|<script/);
});

// WebKit cleans markup that comes from the system clipboard by itself, so this
// hands the editor's paste and drop handling markup exactly as given.
test('pasted and dropped markup is sanitized before it enters the editor', async () => {
  for (const kind of ['paste', 'drop']) {
    await app.reload();
    await app.js(() => {
      window.marker = 'still here';
      window.startLocation = location.href;
      createTab('t.html', 'doc', '<p>target text</p>');
    });
    await app.js((type) => {
      const data = new DataTransfer();
      // WebKit's own insertion drops handlers, but keeps this id and form.
      data.setData('text/html', '<i>kept</i><img src="x" onerror="newDocument()"><button onclick="newDocument()">b</button>'
        + '<div id="fileInput">clash</div><form action="nolvi://localhost/?sent"><input name="q"></form>');
      const editor = document.querySelector('.editor-content');
      const box = editor.querySelector('p').getBoundingClientRect();
      const init = { bubbles: true, cancelable: true, clientX: box.x + 5, clientY: box.y + box.height / 2 };
      const event = type === 'paste'
        ? new ClipboardEvent('paste', { ...init, clipboardData: data })
        : new DragEvent('drop', { ...init, dataTransfer: data });
      editor.dispatchEvent(event);
    }, kind);
    await app.waitFor(() => /<i>kept<\/i>/.test(tabs[0].content), { message: kind });
    for (const el of await app.$$('.editor-content button')) await el.click();
    await assertInert(kind, 1);
    assert.doesNotMatch(await app.js(() => tabs[0].content), /onerror|onclick|<form|id="fileInput"/, kind);
  }
});

test('the policy refuses a handler that is not one of the page\'s own, even outside the sanitizer', async () => {
  await app.js(() => {
    const probe = document.createElement('div');
    probe.innerHTML = `<img src="x" onerror="window.pwned = 'direct'">`;
    document.body.append(probe);
  });
  await sleep(SETTLE_MS);
  assert.equal(await app.js(() => window.pwned), null);
});
