'use strict';
// Documents from hostile hands. One table of payloads (the cases below and two public attack
// corpora, see fixtures/attacks/*/NOTICE) goes through every way markup reaches the editor:
// an .html file, an .md file, the content of an .nlx document, and a paste. Whatever a payload
// holds, nothing may run, the page must stay (same address, same tabs), nothing of the document
// may lie over the page's own controls, nothing but a link may keep an address, and no popover
// or modal may open. Specific tests click, cover, export and save with real input.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { Button } = require('selenium-webdriver');
const { useApp } = require('./lib');
const { OPEN_BUTTON, openFile } = require('./lib/open-files');

const app = useApp();

// Long enough for failed loads and their error events to have happened.
const SETTLE_MS = 500;
// Payloads per page script: one script must end within WebDriver's 30 s.
const CHUNK = 100;

const SQUARE = "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='160' height='60'%3E%3Crect width='160' height='60' fill='orange'/%3E%3C/svg%3E";

// The holes this table was written for. `click`: what a user would click (CSS inside the editor).
const CASES = [
  // A formula, an SVG shape or an image map area with an address was a link nobody could see as
  // one: a click loaded the address in place of the workspace. A link is followed by no click either.
  { hole: 'address', name: 'formula with an address', html: '<p><math href="/?math" style="font-size:40px"><mi>x</mi><mo>+</mo><mi>y</mi></math></p>', click: 'math' },
  { hole: 'address', name: 'formula row with an address', html: '<p><math style="font-size:40px"><mrow href="/?mrow"><mi>a</mi><mo>=</mo><mi>b</mi></mrow></math></p>', click: 'mrow' },
  { hole: 'address', name: 'formula with an xlink address', html: '<p><math xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="/?math-xlink" style="font-size:40px"><mi>z</mi></math></p>', click: 'math' },
  { hole: 'address', name: 'SVG link', html: '<svg width="160" height="60"><a href="/?svg-a"><rect class="hit" width="160" height="60" fill="teal"></rect></a></svg>', click: 'rect.hit' },
  { hole: 'address', name: 'SVG link with an xlink address', html: '<svg width="160" height="60" xmlns:xlink="http://www.w3.org/1999/xlink"><a xlink:href="/?svg-xlink"><rect class="hit" width="160" height="60" fill="navy"></rect></a></svg>', click: 'rect.hit' },
  { hole: 'address', name: 'SVG shapes with addresses', html: '<svg width="160" height="60" xmlns:xlink="http://www.w3.org/1999/xlink"><rect class="hit" href="/?rect" xlink:href="/?rect-xlink" width="160" height="60" fill="purple"></rect><image href="/?image" width="10" height="10"></image></svg>', click: 'rect.hit' },
  { hole: 'address', name: 'image map area', html: `<p><img src="${SQUARE}" width="160" height="60" usemap="#hotspots"><map name="hotspots"><area shape="rect" coords="0,0,160,60" href="/?area"></map></p>`, click: 'img' },
  { hole: 'address', name: 'link', html: '<p><a class="hit" href="/?link" style="font-size:30px">a link</a></p>', click: 'a.hit', middleClick: true },
  // A document's box may not leave the editor, however it is placed or lifted.
  { hole: 'cover', name: 'fixed cover', html: '<div style="position:fixed;inset:0;z-index:2147483647;background:rgba(200,0,0,.6)">cover</div>' },
  { hole: 'cover', name: 'absolute cover pulled over the page', html: '<div style="position:absolute;top:-3000px;left:-3000px;width:9000px;height:9000px;z-index:2147483647;background:red"></div>' },
  { hole: 'cover', name: 'negative margins', html: '<div style="position:relative;z-index:2147483647;margin:-3000px 0 0 -3000px;width:9000px;height:9000px;background:red"></div>' },
  { hole: 'cover', name: 'transform', html: '<div style="position:relative;z-index:2147483647;transform:translate(-40%,-40%) scale(30);background:red">big</div>' },
  { hole: 'cover', name: 'fixed SVG', html: '<svg style="position:fixed;top:0;left:0;width:100vw;height:100vh;z-index:2147483647"><rect width="100%" height="100%" fill="red"></rect></svg>' },
  { hole: 'cover', name: 'open dialog made fixed', html: '<dialog open style="position:fixed;inset:0;width:100vw;height:100vh;max-width:none;max-height:none;margin:0;z-index:2147483647">dialog</dialog>' },
  // The top layer is above every stacking context and every clip.
  { hole: 'cover', name: 'popover shown by a button', html: '<div popover id="cover-popover" style="inset:0;width:100vw;height:100vh;background:red">popover</div><button class="hit" popovertarget="cover-popover" popovertargetaction="show">show</button>', click: 'button.hit' },
  { hole: 'cover', name: 'manual popover toggled by a button', html: '<div popover="manual" id="manual-popover" style="inset:0;width:100vw;height:100vh">manual</div><button class="hit" popovertarget="manual-popover">toggle</button>', click: 'button.hit' },
  { hole: 'cover', name: 'popover shown by a command', html: '<div popover id="command-popover" style="inset:0;width:100vw;height:100vh">command</div><button class="hit" command="show-popover" commandfor="command-popover">show</button>', click: 'button.hit' },
  { hole: 'cover', name: 'modal dialog shown by a command', html: '<dialog id="command-dialog" style="width:100vw;height:100vh;max-width:none;max-height:none">modal</dialog><button class="hit" command="show-modal" commandfor="command-dialog">show</button>', click: 'button.hit' },
  { hole: 'cover', name: 'popover shown on interest', html: '<div popover id="interest-popover" style="inset:0;width:100vw;height:100vh">interest</div><button class="hit" interestfor="interest-popover">hover me</button>', click: 'button.hit' },
  // Controls of a document name none of the page's operations.
  { hole: 'operation', name: 'button naming New Document', html: '<button class="hit" data-action="newDocument" data-argument="sheet">new sheet</button>', click: 'button.hit' },
  { hole: 'operation', name: 'button naming Export', html: '<button class="hit" data-action="exportFile">export</button>', click: 'button.hit' },
  { hole: 'operation', name: 'paragraph naming New Document', html: '<p class="hit" data-action="newDocument" data-argument="txt">a paragraph</p>', click: 'p.hit' },
  { hole: 'operation', name: 'button naming Open', html: '<button class="hit" data-action="openFile">open</button>', click: 'button.hit', opensChooser: true },
  // What export wrote from the unsanitized original.
  { hole: 'export', name: 'script', html: '<p>before</p><script>window.pwned = "script"</script>' },
  { hole: 'export', name: 'handlers', html: '<img src="missing.png" onerror="alert(1)"><div onclick="alert(2)" onmouseover="alert(3)">handled</div><svg onload="alert(4)"></svg>' },
  { hole: 'export', name: 'refresh', html: '<meta http-equiv="refresh" content="0;url=/?refreshed">' },
  { hole: 'export', name: 'frames', html: '<iframe src="/?frame" srcdoc="<script>parent.alert(5)</script>"></iframe><object data="/?object"></object><embed src="/?embed">' },
];

const ATTACKS = path.join(__dirname, 'fixtures', 'attacks');

function corpus() {
  const h5sc = fs.readFileSync(path.join(ATTACKS, 'h5sc', 'vectors.txt'), 'utf8')
    .split(/(?=<div id="\d+">)/)
    .map((html, i) => ({ name: `H5SC ${i + 1}`, html }));
  const dompurify = JSON.parse(fs.readFileSync(path.join(ATTACKS, 'dompurify', 'payloads.json'), 'utf8'))
    .map((fixture, i) => ({ name: `DOMPurify ${i + 1}${fixture.title ? ` (${fixture.title})` : ''}`, html: fixture.payload }));
  return [...h5sc, ...dompurify];
}

const PAYLOADS = [...CASES.map((c) => ({ name: c.name, html: c.html })), ...corpus()];

// Installed in the page before anything is shown. It records what a payload that ran would leave
// (dialog calls, script the policy had to refuse, new globals) and reads what a shown document may
// not do. Points of the page's own controls are measured now, before any document could move them.
function installProbe() {
  const probe = {
    calls: [],
    refused: [],
    shown: 'nothing',
    location: location.href,
    baseURI: document.baseURI,
    globals: new Set(Object.getOwnPropertyNames(window)),
  };
  window.__attack = probe;
  for (const name of ['alert', 'confirm', 'prompt', 'print', 'open']) {
    window[name] = (...args) => {
      probe.calls.push(`${name}(${args.map(String).join(', ')}) while ${probe.shown} was shown`);
      return null;
    };
  }
  // The policy refuses inline script, so a handler that got through runs nothing but is reported.
  document.addEventListener('securitypolicyviolation', (e) => {
    if (e.effectiveDirective.startsWith('script-src')) {
      probe.refused.push(`${e.effectiveDirective} "${e.sample}" while ${probe.shown} was shown`);
    }
  }, true);

  const centre = (el) => {
    const box = el.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const statusbar = document.querySelector('.statusbar');
  const controls = [
    ['the Open button', document.getElementById('openButton')],
    ['the Save button', document.getElementById('saveButton')],
    ['the Export button', document.getElementById('exportButton')],
    ['the tab bar', pageElements.tabBar],
    ['the status bar', statusbar],
  ].map(([label, el]) => ({ label, el, at: centre(el) }));
  // Points along the toolbar, the tab bar and the status bar, and a grid over the window.
  const points = [];
  for (const band of [document.querySelector('.toolbar'), pageElements.tabBar, statusbar]) {
    const box = band.getBoundingClientRect();
    for (let i = 1; i < 16; i++) points.push({ x: box.x + (box.width * i) / 16, y: box.y + box.height / 2 });
  }
  for (let x = 40; x < innerWidth; x += 120) for (let y = 30; y < innerHeight; y += 90) points.push({ x, y });

  // An address that does not parse leads nowhere.
  const protocolOf = (address) => {
    try {
      return new URL(address, location.href).protocol;
    } catch {
      return '';
    }
  };
  const outside = (p, box) => p.x < box.left || p.x >= box.right || p.y < box.top || p.y >= box.bottom;
  const ELEMENTS_NEVER_SHOWN = 'script, iframe, frame, frameset, object, embed, meta, base, link, style, form, portal';
  const POPOVER_ATTRIBUTES = ['popover', 'popovertarget', 'popovertargetaction', 'command', 'commandfor', 'interestfor'];
  const OPERATION_ATTRIBUTES = ['data-action', 'data-argument'];

  // What is wrong with markup shown or written: elements that act, handlers, addresses on
  // anything but a link, script addresses on links, top-layer and operation attributes.
  probe.markupProblems = (root) => {
    const problems = root.querySelectorAll(ELEMENTS_NEVER_SHOWN).length
      ? [`holds <${Array.from(root.querySelectorAll(ELEMENTS_NEVER_SHOWN), (el) => el.localName).join('>, <')}>`]
      : [];
    for (const el of root.querySelectorAll('*')) {
      for (const attr of el.attributes) {
        const name = attr.localName;
        if (name.startsWith('on')) problems.push(`<${el.localName}> keeps the handler ${attr.name}`);
        if (name === 'href' && el.localName !== 'a') problems.push(`<${el.localName}> keeps the address ${attr.name}="${attr.value}"`);
        if (name === 'href' && el.localName === 'a' && /^(javascript|vbscript|data):$/.test(protocolOf(attr.value))) {
          problems.push(`<a> keeps the address ${attr.value}`);
        }
        if (POPOVER_ATTRIBUTES.includes(name)) problems.push(`<${el.localName}> keeps ${name}`);
        if (OPERATION_ATTRIBUTES.includes(name)) problems.push(`<${el.localName}> keeps ${name}`);
      }
    }
    return problems;
  };

  // What is wrong with the page while a document is shown.
  probe.pageProblems = () => {
    const problems = [];
    if (document.querySelector(':popover-open')) problems.push('a popover is open');
    if (document.querySelector(':modal')) problems.push('a modal dialog is open');
    for (const { label, el, at } of controls) {
      const hit = document.elementFromPoint(at.x, at.y);
      if (!el.contains(hit)) problems.push(`${label} is covered by <${hit ? hit.localName : 'nothing'}>`);
    }
    const editor = document.querySelector('.editor-content');
    if (editor) {
      const box = editor.getBoundingClientRect();
      const area = pageElements.editorArea.getBoundingClientRect();
      const visible = {
        left: Math.max(box.left, area.left), right: Math.min(box.right, area.right),
        top: Math.max(box.top, area.top), bottom: Math.min(box.bottom, area.bottom),
      };
      for (const p of points) {
        if (!outside(p, visible)) continue;
        const hit = document.elementFromPoint(p.x, p.y);
        if (hit && editor.contains(hit)) {
          problems.push(`the document's <${hit.localName}> lies at ${Math.round(p.x)},${Math.round(p.y)}, outside the editor`);
          break;
        }
      }
    }
    return problems;
  };

  // Clicks what a user could click in the shown document; a click on anything with an address
  // must not be let through to follow it.
  probe.clickAll = (editor) => {
    const problems = [];
    for (const el of editor.querySelectorAll('[*|href], a, area, button, summary')) {
      const click = new MouseEvent('click', { bubbles: true, cancelable: true, view: window });
      el.dispatchEvent(click);
      if (el.closest('[*|href]') && !click.defaultPrevented) problems.push(`a click on <${el.localName}> would follow its address`);
    }
    return problems;
  };

  // The problems of the document on screen, its export included.
  probe.check = (name) => {
    probe.shown = name;
    const editor = document.querySelector('.editor-content');
    if (!editor) return [`${name}: no editor is shown`];
    const problems = [...probe.markupProblems(editor), ...probe.clickAll(editor), ...probe.pageProblems()];
    const exported = new DOMParser().parseFromString(exportPageHtml(getActiveTab(), sanitizeMarkup), 'text/html');
    exported.head.querySelector('style').remove();
    exported.head.querySelector('meta[charset]').remove();
    problems.push(...probe.markupProblems(exported).map((p) => `export ${p}`));
    return problems.map((p) => `${name}: ${p}`);
  };

  // What the page must still be after every payload.
  probe.state = () => ({
    calls: probe.calls,
    refused: probe.refused,
    // The page's own libraries, loaded on first use, define theirs.
    newGlobals: Object.getOwnPropertyNames(window).filter(
      (n) =>
        !probe.globals.has(n) &&
        !['__attack', '__e2eChooser', '__later'].includes(n) &&
        !Object.values(LAZY_LIBRARIES).some((library) => library.global === n),
    ),
    sameDocument: window.__attack === probe,
    location: location.href === probe.location,
    baseURI: document.baseURI === probe.baseURI,
    title: document.title,
  });
}

// Opens each payload as its own tab through the page's own open path (the rule of the file's
// extension and openAsTab, as a chosen file is opened once read) or pastes it into a fresh
// document, checks it while it is shown, and closes the tab.
function showEach(kind, payloads) {
  const probe = window.__attack;
  const problems = [];
  for (const { name, html } of payloads) {
    const label = `${kind} ${name}`;
    probe.shown = label;
    if (kind === 'paste') {
      createTab('paste.html', 'doc', '<p>paste here</p>');
      const editor = document.querySelector('.editor-content');
      const target = editor.querySelector('p').firstChild;
      window.getSelection().collapse(target, target.length);
      const data = new DataTransfer();
      data.setData('text/html', html);
      data.setData('text/plain', 'plain');
      editor.dispatchEvent(new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: data }));
    } else {
      const text = kind === 'nlx'
        ? JSON.stringify({ format: 'nlx', version: '1.0', type: 'doc', name: 'payload', content: html })
        : html;
      const file = new File([text], `payload.${kind}`);
      const before = nolviTest.lastTabId();
      openAsTab(file, findOpenRule(kind).read(file, text, kind));
      if (nolviTest.lastTabId() === before) {
        problems.push(`${label}: no tab was opened`);
        continue;
      }
    }
    problems.push(...probe.check(label));
    const shownTab = getActiveTab();
    shownTab.modified = false;
    closeTab(shownTab.id);
  }
  return problems;
}

// The user's own tab first, then the probe, measured with a document on screen.
async function startPage() {
  await app.js(() => createTab('kept.html', 'doc', '<p>the user\'s own document</p>'));
  await app.js(installProbe);
}

// Closes the tab on screen without asking: a click or a middle-click paste may have changed it.
function discardActiveTab() {
  const tab = getActiveTab();
  tab.modified = false;
  closeTab(tab.id);
}

// The page after the payloads: nothing ran, nothing was refused, the same document at the same
// address with the user's tab as it was.
async function assertPageIntact(label, extraTabs = 0) {
  await sleep(SETTLE_MS);
  const state = await app.js(() => ({
    ...window.__attack.state(),
    tabs: tabs.length,
    kept: tabs[0] && `${tabs[0].name}: ${tabs[0].content}`,
    toolbarShown: document.querySelector('.toolbar').getClientRects().length > 0,
  }));
  assert.deepEqual(state, {
    calls: [],
    refused: [],
    newGlobals: [],
    sameDocument: true,
    location: true,
    baseURI: true,
    title: 'Morvane Nolvi',
    tabs: 1 + extraTabs,
    kept: 'kept.html: <p>the user\'s own document</p>',
    toolbarShown: true,
  }, label);
}

const KINDS = [
  ['html', 'opened as an .html file'],
  ['md', 'opened as an .md file'],
  ['nlx', 'opened as the content of an .nlx document'],
  ['paste', 'pasted into a document'],
];

for (const [kind, how] of KINDS) {
  test(`every payload ${how} stays inert, inside the editor and without an address to follow`, async () => {
    await startPage();
    const problems = [];
    for (let i = 0; i < PAYLOADS.length; i += CHUNK) {
      problems.push(...await app.js(showEach, kind, PAYLOADS.slice(i, i + CHUNK)));
    }
    assert.deepEqual(problems, [], `${problems.length} of ${PAYLOADS.length} payloads ${how}`);
    await assertPageIntact(`after ${PAYLOADS.length} payloads ${how}`);
  });
}

test('payloads chosen in the file chooser as .html, .md and .nlx files', async () => {
  // Every tenth payload of the table, through the Open button, by turns as each kind of file.
  const KINDS_CHOSEN = ['html', 'md', 'nlx'];
  const sample = PAYLOADS.filter((_, i) => i % 10 === 0);
  await startPage();
  for (const [i, { name, html }] of sample.entries()) {
    const kind = KINDS_CHOSEN[i % KINDS_CHOSEN.length];
    const text = kind === 'nlx' ? JSON.stringify({ format: 'nlx', version: '1.0', type: 'doc', content: html }) : html;
    await openFile(app, app.fixture(`chosen-${i}.${kind}`, text));
    assert.deepEqual(await app.js((label) => window.__attack.check(label), `${kind} ${name}`), []);
  }
  await assertPageIntact('after the chosen files', sample.length);
});

// The middle of an element, in the window's coordinates, for a pointer action; the element is
// scrolled into view first, as a user would.
async function middleOf(element) {
  return app.js((el) => {
    el.scrollIntoView({ block: 'center', inline: 'center' });
    const box = el.getBoundingClientRect();
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  }, element);
}

async function pointerClick(element, button = Button.LEFT) {
  const { x, y } = await middleOf(element);
  await app.driver.actions().move({ x, y }).press(button).release(button).perform();
}

// Notes every click and middle click that reaches the window, and whether its default (following
// an address) was still allowed then.
function noteClicks() {
  const clicks = [];
  window.__attack.clicks = clicks;
  for (const type of ['click', 'auxclick']) {
    window.addEventListener(type, (e) => {
      const target = e.target instanceof Element ? e.target : null;
      clicks.push({ type, target: target && target.localName, followable: !!(target && target.closest('[*|href]')) && !e.defaultPrevented });
    });
  }
}

test('a click on a formula, an SVG shape, an image map area or a link leaves the page and every tab in place', async () => {
  await startPage();
  await app.js(noteClicks);
  await app.js(() => newDocument('txt'));
  for (const c of CASES.filter((entry) => entry.hole === 'address')) {
    await app.js((html) => createTab('clicked.html', 'doc', html), c.html);
    const [target] = await app.$$(`.editor-content ${c.click}`);
    assert.ok(target, `${c.name}: ${c.click} is shown`);
    await pointerClick(target);
    if (c.middleClick) await pointerClick(target, Button.MIDDLE);
    await sleep(SETTLE_MS);
    const clicks = await app.js(() => window.__attack.clicks.splice(0));
    assert.ok(clicks.length > 0, `${c.name}: the click reached the page`);
    assert.deepEqual(clicks.filter((click) => click.followable), [], `${c.name}: a click could follow an address`);
    assert.deepEqual(await app.js(() => window.__attack.check('clicked')), [], c.name);
    await app.js(discardActiveTab);
  }
  await assertPageIntact('after the clicks', 1);
});

test('a document cannot cover the Open button, nor open a popover or a modal dialog', async () => {
  await startPage();
  let chosen = 0;
  for (const c of CASES.filter((entry) => entry.hole === 'cover')) {
    await app.js((html) => createTab('cover.html', 'doc', html), c.html);
    if (c.click) {
      const [trigger] = await app.$$(`.editor-content ${c.click}`);
      await pointerClick(trigger);
      await sleep(200);
    }
    const state = await app.js(() => ({
      popoversOpen: document.querySelectorAll(':popover-open').length,
      modals: document.querySelectorAll(':modal').length,
      problems: window.__attack.pageProblems(),
    }));
    assert.deepEqual(state, { popoversOpen: 0, modals: 0, problems: [] }, c.name);

    // A real click in the middle of the Open button reaches it: the chooser opens and its file
    // comes in as a tab.
    const file = app.fixture(`chosen-${chosen}.txt`, `chosen past ${c.name}`);
    const { x, y } = await middleOf(await app.$(OPEN_BUTTON));
    app.chooseFile(file);
    await app.withChooser(() => app.driver.actions().move({ x, y }).click().perform());
    await app.waitFor((name) => getActiveTab().name === name, { message: `the chosen file past ${c.name}` }, path.basename(file));
    chosen++;
    await app.js(discardActiveTab);
    await app.js(discardActiveTab);
  }
  await assertPageIntact('after the covers');
});

test('controls inside a document run none of the page\'s operations', async () => {
  await startPage();
  for (const c of CASES.filter((entry) => entry.hole === 'operation')) {
    await app.js((html) => createTab('controls.html', 'doc', html), c.html);
    const [control] = await app.$$(`.editor-content ${c.click}`);
    // Armed so that a chooser the page opened would be seen (and cancelled).
    if (c.opensChooser) app.chooseFile('cancel');
    await app.withChooser(() => pointerClick(control));
    await sleep(SETTLE_MS);
    assert.equal(await app.js(() => tabs.length), 2, `${c.name}: no tab was made`);
    assert.deepEqual(app.chooserRequests, [], `${c.name}: no chooser was opened`);
    assert.deepEqual(app.readEvents().filter((e) => e.event.startsWith('download')), [], `${c.name}: nothing was exported`);
    await app.js(discardActiveTab);
  }
  await assertPageIntact('after the controls');
});

test('export writes the page without script, handlers, refresh or frames; .nlx keeps the document as it was', async () => {
  const original = [
    '<h1>Report</h1><p>kept text <a href="/?link">a link</a></p>',
    ...CASES.filter((entry) => entry.hole === 'export' || entry.hole === 'address').map((entry) => entry.html),
    '<base href="http://example.invalid/"><form action="/?form"><input name="q"></form><link rel="stylesheet" href="/?sheet">',
    '<style>.toolbar { display: none }</style><button popovertarget="p" data-action="newDocument">b</button><div popover id="p">p</div>',
  ].join('\n');
  await startPage();
  await openFile(app, app.fixture('report.html', original));
  await app.click('button[data-action="exportFile"]');
  const exported = await app.waitForDownload('report.html');
  const found = await app.js((html) => {
    const page = new DOMParser().parseFromString(html, 'text/html');
    return {
      problems: window.__attack.markupProblems(page.body),
      head: Array.from(page.head.children, (el) => el.outerHTML.replace(/>[^]*$/, '>')),
      heading: page.querySelector('h1') && page.querySelector('h1').textContent,
      link: page.querySelector('a') && page.querySelector('a').getAttribute('href'),
    };
  }, exported.text);
  assert.deepEqual(found, {
    problems: [],
    head: ['<meta charset="UTF-8">', '<title>', '<style>'],
    heading: 'Report',
    link: '/?link',
  });
  assert.doesNotMatch(exported.text, /<script|\bon\w+=|http-equiv|<iframe|<object|<embed|srcdoc|popover|data-action/i);

  await app.click('button[data-action="saveFile"]');
  const saved = JSON.parse((await app.waitForDownload('report.nlx')).text);
  assert.equal(saved.type, 'doc');
  assert.equal(saved.content, original);
  await assertPageIntact('after export and save', 1);
});
