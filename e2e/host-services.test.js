'use strict';
// What the host answers for the page's web facilities: downloads, script
// dialogs, the file chooser, local storage, new windows and navigation.
// The host serves only its own page, so each situation is built inside the
// workspace page by script.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { App, useApp, getContext, launchShippedApp, waitUntil, START_ADDRESS } = require('./lib');

// Long enough for a refused navigation or a new window to have shown itself.
const SETTLE_MS = 700;

// Downloads as the page makes them: a link to an object address with a
// download name, clicked, and the address revoked at once.
function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([new Uint8Array(bytes)]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

const SAMPLE = Buffer.from('name,note\r\n"Zoë","naïve ✓ €"\n\u0000\u00ff end', 'utf8');

function listTree(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true }).sort();
}

describe('downloads', () => {
  const app = useApp();

  it('writes the exact bytes, and numbers the second copy of a name', async () => {
    await app.js(download, 'notes.txt', [...SAMPLE]);
    const first = await app.waitForDownload('notes.txt');
    await app.js(download, 'notes.txt', [...SAMPLE]);
    const second = await app.waitForDownload('notes (1).txt');
    assert.deepEqual(first.bytes, SAMPLE);
    assert.deepEqual(second.bytes, SAMPLE);
    assert.deepEqual(app.downloads(), ['notes (1).txt', 'notes.txt']);
  });

  it('numbers before the first dot and leaves the taken file alone', async () => {
    const taken = path.join(app.env.downloads, 'report.final.csv');
    fs.writeFileSync(taken, 'already here');
    await app.js(download, 'report.final.csv', [...SAMPLE]);
    const saved = await app.waitForDownload('report (1).final.csv');
    assert.deepEqual(saved.bytes, SAMPLE);
    assert.equal(fs.readFileSync(taken, 'utf8'), 'already here');
  });

  it('keeps hostile suggested names inside the download folder', async () => {
    const names = ['../escape.txt', '../../escape-further.txt', 'sub/dir/inner.txt', '/tmp/nolvi-e2e-absolute.txt', '..', '.', 'tab\tbell\u0007.txt', 'nul\u0000.txt'];
    const folder = fs.realpathSync(app.env.downloads);
    const outside = path.dirname(app.env.root);
    const before = listTree(outside).filter((n) => !n.startsWith(path.basename(app.env.root)));
    for (const name of names) {
      app.clearEvents();
      await app.js(download, name, [...SAMPLE]);
      const done = await app.waitForEvent((e) => e.event === 'download-finished' || e.event === 'download-failed');
      if (done.event === 'download-finished') {
        assert.equal(path.dirname(done.path), folder, `${JSON.stringify(name)} landed in ${done.path}`);
        assert.deepEqual(fs.readFileSync(done.path), SAMPLE);
      }
    }
    assert.equal(fs.existsSync('/tmp/nolvi-e2e-absolute.txt'), false);
    const after = listTree(outside).filter((n) => !n.startsWith(path.basename(app.env.root)));
    assert.deepEqual(after.filter((n) => /escape|absolute/.test(n) && !before.includes(n)), []);
    assert.deepEqual(listTree(app.env.root).filter((n) => /escape|inner|absolute/.test(n) && !n.startsWith('downloads')), []);
  });

  const unwritable = [
    { what: 'a download folder that does not exist', make: () => {}, check: (p) => assert.equal(fs.existsSync(p), false) },
    {
      what: 'a file standing where the download folder should be',
      make: (p) => fs.writeFileSync(p, 'not a folder'),
      check: (p) => assert.equal(fs.readFileSync(p, 'utf8'), 'not a folder'),
    },
  ];
  for (const { what, make, check } of unwritable) {
    it(`reports a failure and writes nothing with ${what}`, async () => {
      const folder = path.join(app.env.root, `unwritable-${Date.now()}`);
      make(folder);
      app.env.setDownloadFolder(folder);
      await app.restartApp();
      app.clearEvents();
      await app.js(download, 'lost.txt', [...SAMPLE]);
      const failed = await app.waitForEvent('download-failed');
      assert.equal(failed.name, 'lost.txt');
      assert.ok(failed.reason, 'the failure says why');
      const message = await app.waitForEvent('message');
      assert.match(`${message.title} ${message.text}`, /lost\.txt/);
      assert.equal(app.readEvents().some((e) => e.event === 'download-finished'), false);
      check(folder);
      assert.equal(app.alive(), true, 'the app goes on');
    });
  }
});

describe('script dialogs', () => {
  const app = useApp();

  const cases = [
    { call: () => confirm('Close anyway?'), text: 'Close anyway?', answer: 'accept', result: true },
    { call: () => confirm('Close anyway?'), text: 'Close anyway?', answer: 'dismiss', result: false },
    { call: () => prompt('Number of rows:', '3'), text: 'Number of rows:', answer: 'accept', result: '3' },
    { call: () => prompt('Number of rows:', '3'), text: 'Number of rows:', answer: '12', result: '12' },
    { call: () => prompt('Number of rows:', '3'), text: 'Number of rows:', answer: '', result: '' },
    { call: () => prompt('Number of rows:', '3'), text: 'Number of rows:', answer: 'dismiss', result: null },
    { call: () => (alert('Invalid .nlx file'), 'returned'), text: 'Invalid .nlx file', answer: 'accept', result: 'returned' },
  ];
  for (const { call, text, answer, result } of cases) {
    it(`${call.toString().slice(6)} answered ${JSON.stringify(answer)} gives ${JSON.stringify(result)}`, async () => {
      await app.later(call);
      assert.equal(await app.alertText(), text);
      if (answer === 'accept') await app.acceptAlert();
      else if (answer === 'dismiss') await app.dismissAlert();
      else await app.acceptAlert(answer);
      assert.equal(await app.waitFor(() => window.__later !== undefined), true);
      assert.deepEqual(await app.laterResult(), result);
    });
  }
});

// Under WebDriver, WebKit answers file choosers itself and never asks the
// host, so the host's open panel is tested on the shipped program: the page
// opens it on Ctrl+O, the test answers the real dialog with the keyboard, and
// what the page made of the file shows in the recent-files list it stores.
describe('the open panel', () => {
  const cases = [
    { what: 'hands the page the file picked, whatever its extension', file: 'picked notes.log' },
    { what: 'gives the page nothing when cancelled', file: null },
  ];
  for (const { what, file } of cases) {
    it(what, async () => {
      const ctx = await getContext();
      ctx.env.wipeAppData();
      const picked = file && path.join(ctx.env.fixtures, file);
      if (picked) fs.writeFileSync(picked, SAMPLE);

      const run = await launchShippedApp();
      try {
        const panel = await run.openWindow(() => run.x11.key(run.window, 'ctrl+o'), '^Open File$');
        // Keys sent the moment the panel maps can arrive before it takes them.
        await sleep(SETTLE_MS);
        if (picked) {
          await run.x11.key(panel, 'ctrl+l');
          await run.x11.type(panel, picked);
          // The location field completes what was typed; Return during that is lost.
          await sleep(SETTLE_MS);
          await run.x11.key(panel, 'Return');
        } else {
          await run.x11.key(panel, 'Escape');
        }
        await waitUntil(async () => !(await run.x11.windowShown(panel)), { message: 'the panel to close' });
        await sleep(SETTLE_MS);
        await run.x11.close(run.window);
        const ended = await run.exited;
        assert.equal(ended.code, 0, ended.stderr);
      } finally {
        run.kill();
      }

      const app = new App(ctx);
      await app.start();
      try {
        const recent = await app.js(() => JSON.parse(localStorage.getItem('nolvi_recent') || '[]'));
        const expected = picked ? [{ name: file, size: SAMPLE.length }] : [];
        assert.deepEqual(recent.map((e) => ({ name: e.name, size: e.size })), expected);
      } finally {
        await app.stop();
      }
    });
  }
});

describe('local storage', () => {
  const app = useApp();

  it('keeps what the page stored across a restart of the app', async () => {
    await app.js(() => localStorage.setItem('e2e kept', 'value ✓'));
    await app.restartApp({ keepData: true });
    assert.equal(await app.js(() => localStorage.getItem('e2e kept')), 'value ✓');
  });
});

describe('new windows and navigation', () => {
  const app = useApp();

  it('refuses new windows: window.open gives null and a target=_blank link opens nothing', async () => {
    await app.js(() => {
      const button = document.createElement('button');
      button.id = 'e2eOpen';
      button.textContent = 'open';
      button.onclick = () => {
        window.opened = window.open('nolvi://localhost/other', '_blank');
      };
      const link = document.createElement('a');
      link.id = 'e2eBlank';
      link.href = 'nolvi://localhost/other';
      link.target = '_blank';
      link.textContent = 'blank';
      document.body.prepend(button, link);
      window.marker = 'kept';
    });
    await app.click('#e2eOpen');
    assert.equal(await app.js(() => window.opened), null);
    await app.click('#e2eBlank');
    await sleep(SETTLE_MS);
    assert.equal((await app.x11.windowsOf(app.pid())).length, 1);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.deepEqual(await app.js(() => [location.href, window.marker]), [START_ADDRESS, 'kept']);
  });

  // Once loaded, the page is never replaced: not by its own addresses (a reload
  // would drop every open tab), a blank page or anywhere else.
  const targets = ['/?x', START_ADDRESS, 'about:blank', 'https://example.com/', 'file:///etc/passwd', 'http://127.0.0.1:9/'];
  for (const target of targets) {
    it(`keeps the page and its tabs when a script, a link or a formula goes to ${target}`, async () => {
      await app.js((url) => {
        newDocument();
        newDocument('txt');
        window.marker = 'kept';
        const link = document.createElement('a');
        link.id = 'e2eLink';
        link.href = url;
        link.textContent = 'link';
        const formula = document.createElementNS('http://www.w3.org/1998/Math/MathML', 'math');
        formula.id = 'e2eFormula';
        formula.setAttribute('href', url);
        formula.append(document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mi'));
        formula.firstChild.textContent = 'formula';
        document.body.prepend(link, formula);
      }, target);
      const ways = {
        script: () => app.js((url) => (location.href = url), target),
        link: () => app.click('#e2eLink'),
        formula: () => app.click('#e2eFormula'),
      };
      for (const [way, go] of Object.entries(ways)) {
        await go();
        await sleep(SETTLE_MS);
        assert.deepEqual(await app.js(() => [location.href, window.marker, tabs.length]), [START_ADDRESS, 'kept', 2], way);
      }
    });
  }

  it('saves a blob: address opened in place of the page, and keeps the page', async () => {
    await app.js(() => {
      newDocument();
      window.marker = 'kept';
      location.href = URL.createObjectURL(new Blob(['shown in place'], { type: 'text/plain' }));
    });
    const saved = await app.waitForEvent('download-finished');
    assert.equal(fs.readFileSync(saved.path, 'utf8'), 'shown in place');
    assert.deepEqual(await app.js(() => [location.href, window.marker, tabs.length]), [START_ADDRESS, 'kept', 1]);
  });
});

describe('dropping a file on the window', () => {
  const app = useApp();

  it('changes nothing in the page, which sees no drag at all', async () => {
    const file = app.fixture('dropped.txt', 'dropped text');
    const target = await app.js(() => {
      const editable = document.createElement('div');
      editable.contentEditable = 'true';
      editable.textContent = 'keep';
      editable.style.cssText = 'position:fixed;left:300px;top:300px;width:400px;height:200px;z-index:9';
      document.body.append(editable);
      window.dragEvents = [];
      for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
        document.addEventListener(type, () => window.dragEvents.push(type), true);
      }
      window.markupBefore = document.body.innerHTML;
      return { x: 500, y: 400, viewHeight: innerHeight };
    });
    const id = await app.window();
    const client = await app.x11.geometry(id);
    const viewTop = client.y + client.height - target.viewHeight;
    // Whether the window itself takes the drag (and shows a badge) is its own
    // affair; the page must see none of it.
    await app.x11.dropFile(id, client.x + target.x, viewTop + target.y, file);
    await sleep(SETTLE_MS);
    assert.deepEqual(await app.js(() => [window.dragEvents, document.body.innerHTML === window.markupBefore, location.href]), [
      [],
      true,
      START_ADDRESS,
    ]);
  });
});
