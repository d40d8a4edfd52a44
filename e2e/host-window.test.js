'use strict';
// The main window and the page it is given: size, placement, limits, what is
// served, and how the program ends when the user closes or quits.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp, launchShippedApp, waitUntil, BINARIES } = require('./lib');

const SETTLE_MS = 500;

describe('main window', () => {
  const app = useApp();

  it('is one window titled "Morvane Nolvi" with a 1280 x 800 view, centred on the work area', async () => {
    const id = await app.window();
    assert.deepEqual(await app.x11.windowsOf(app.pid()), [id], 'one visible window');
    assert.equal((await app.x11.exec('xdotool', ['getwindowname', String(id)])).trim(), 'Morvane Nolvi');
    assert.deepEqual(await app.js(() => [innerWidth, innerHeight]), [1280, 800]);

    // The client area is the view plus the menu bar; the window manager's frame
    // sits around the centred client area.
    const client = await app.x11.geometry(id);
    const frame = await app.x11.frameExtents(id);
    const area = await app.x11.workArea();
    assert.equal(client.width, 1280);
    assert.ok(client.height > 800, `the menu bar sits above the view (client height ${client.height})`);
    const expectedX = area.x + Math.trunc((area.width - client.width) / 2);
    const expectedY = area.y + Math.trunc((area.height - client.height) / 2);
    assert.ok(Math.abs(client.x - expectedX) <= frame.left + 1, `x ${client.x}, centred ${expectedX}`);
    assert.ok(Math.abs(client.y - expectedY) <= frame.top + 1, `y ${client.y}, centred ${expectedY}`);
  });

  it('cannot be made smaller than an 800 x 600 view, and has no upper limit', async () => {
    const id = await app.window();
    const original = await app.x11.geometry(id);
    const cases = [
      { ask: [300, 200], view: [800, 600] },
      { ask: [1700, 1000], view: [1700, null] },
    ];
    for (const { ask, view } of cases) {
      await app.x11.resize(id, ...ask);
      const got = await waitUntil(
        async () => {
          const size = await app.js(() => [innerWidth, innerHeight]);
          return size[0] === view[0] && (view[1] === null || size[1] === view[1]) && size;
        },
        { message: `a view of ${view} after asking for ${ask}` },
      );
      if (view[1] === null) assert.ok(got[1] > 800, `taller than the start: ${got}`);
    }
    await app.x11.resize(id, original.width, original.height);
  });

  it('shows the workspace page from the build, with its content security policy', async () => {
    const source = fs.readFileSync(BINARIES.page, 'utf8');
    const served = await app.js(
      async (text) => {
        const built = new DOMParser().parseFromString(text, 'text/html');
        const scriptsOf = (doc) => [...doc.querySelectorAll('script')].map((s) => s.text);
        const stylesOf = (doc) => [...doc.querySelectorAll('style')].map((s) => s.textContent);
        const idsOf = (doc) => [...doc.querySelectorAll('[id]')].map((e) => e.id);

        // The policy as the web view received it, read from the report of a refusal.
        const refusal = new Promise((resolve) =>
          document.addEventListener('securitypolicyviolation', (e) => resolve(e), { once: true }),
        );
        let evalRefused = false;
        try {
          eval('1');
        } catch {
          evalRefused = true;
        }
        const policy = (await refusal).originalPolicy;

        // Every inline script must be allowed by its hash.
        const hash = async (text) => {
          const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
          return `'sha256-${btoa(String.fromCharCode(...new Uint8Array(digest)))}'`;
        };
        const missing = [];
        for (const text of scriptsOf(built)) if (!policy.includes(await hash(text))) missing.push(text);

        return {
          href: location.href,
          title: document.title,
          contentType: document.contentType,
          charset: document.characterSet,
          sameScripts: JSON.stringify(scriptsOf(document)) === JSON.stringify(scriptsOf(built)),
          sameStyles: JSON.stringify(stylesOf(document)) === JSON.stringify(stylesOf(built)),
          staticIdsShown: idsOf(built).every((id) => document.getElementById(id)),
          evalRefused,
          policy,
          missing,
        };
      },
      source,
    );
    assert.equal(served.href, 'nolvi://localhost');
    assert.equal(served.title, 'Morvane Nolvi');
    assert.equal(served.contentType, 'text/html');
    assert.equal(served.charset, 'UTF-8');
    assert.ok(served.sameScripts, 'the served scripts are those of the assembled page');
    assert.ok(served.sameStyles, 'the served style sheets are those of the assembled page');
    assert.ok(served.staticIdsShown, 'every element of the static markup is there');

    assert.ok(served.evalRefused, 'eval is refused');
    for (const directive of ["default-src 'none'", "frame-src 'none'", "object-src 'none'", "base-uri 'none'", "form-action 'none'"]) {
      assert.ok(served.policy.includes(directive), `policy has ${directive}`);
    }
    // Scripts run by their hashes, and files of the page itself: no inline handler, eval or inline
    // script of any other text.
    assert.match(served.policy, /script-src 'self'( 'sha256-[^' ]+')+$/);
    assert.deepEqual(served.missing, [], 'inline scripts without a hash in the policy');
  });
});

describe('the shipped program ends with status 0', () => {
  const cases = [
    { how: 'when its window is closed as the close button does', end: (run) => run.x11.close(run.window) },
    { how: 'on Ctrl+Q', end: (run) => run.x11.key(run.window, 'ctrl+q') },
  ];
  for (const { how, end } of cases) {
    it(how, async () => {
      const run = await launchShippedApp();
      try {
        await sleep(SETTLE_MS);
        await end(run);
        const result = await Promise.race([run.exited, sleep(10000).then(() => 'still running')]);
        assert.notEqual(result, 'still running', 'the program ended');
        assert.equal(result.signal, null, result.stderr);
        assert.equal(result.code, 0, result.stderr);
      } finally {
        run.kill();
      }
    });
  }
});
