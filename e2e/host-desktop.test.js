'use strict';
// The host at home on the desktop: a written download is named in a notice,
// the menu bar is as dark as the page, spelling is checked, and the image
// chooser is titled and filtered for images.

const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp, getContext, launchShippedApp, waitUntil } = require('./lib');

// Long enough for a key's effect to show.
const SETTLE_MS = 500;
const APP_ID = 'org.morvane.Nolvi';

function settingsFile(env) {
  return path.join(env.configHome, APP_ID, 'settings');
}

describe('the window', () => {
  const app = useApp();

  it('names a written download, as written, with its folder in a notice', async () => {
    const save = (name) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(['text']));
      link.download = name;
      link.click();
    };
    const folder = fs.realpathSync(app.env.downloads);
    await app.js(save, 'notes.txt');
    assert.equal((await app.waitForEvent('download-notice')).text, `Saved \u201cnotes.txt\u201d in ${folder}`);
    app.clearEvents();
    await app.js(save, 'notes.txt');
    assert.equal((await app.waitForEvent('download-notice')).text, `Saved \u201cnotes (1).txt\u201d in ${folder}`);

    // Open Folder sits at the notice's right end, before its close button.
    const id = await app.window();
    const client = await app.x11.geometry(id);
    await sleep(SETTLE_MS);
    await app.x11.exec('xdotool', ['mousemove', String(client.x + client.width - 113), String(client.y + client.height - 26), 'click', '1']);
    assert.equal((await app.waitForEvent('open-folder')).path, path.join(folder, 'notes (1).txt'));
    assert.equal(app.alive(), true, 'the app goes on without a file manager');
  });

  it('draws the menu bar dark, as the page is', async () => {
    const id = await app.window();
    const client = await app.x11.geometry(id);
    const viewHeight = await app.js(() => innerHeight);
    const menuBar = { x: client.x, y: client.y, width: client.width, height: client.height - viewHeight };
    assert.ok(menuBar.height > 10, `a menu bar above the page (${menuBar.height} px)`);
    const brightness = await app.x11.brightness(menuBar);
    assert.ok(brightness < 0.35, `the menu bar's brightness ${brightness}`);
  });
});

// The tests' locale (C) names no language: English stands in.
describe('spell checking', () => {
  const app = useApp();
  const spellingEvents = () =>
    fs
      .readFileSync(app.env.eventsFile, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((e) => e.event === 'spell-checking');

  it('loads a dictionary it found at the first key in the page, not at start-up', async () => {
    await sleep(SETTLE_MS);
    assert.equal(spellingEvents().length, 0, 'no dictionary before the user acts');
    await app.x11.key(await app.window(), 'shift');
    const spelling = await waitUntil(() => spellingEvents().at(-1), { message: 'the spell-checking languages' });
    assert.match(spelling.languages, /^en/);
  });
});

// Under WebDriver, WebKit answers file choosers itself; the host's panel is
// seen on the test build started without the driver. The page's Image button
// is found under the driver first, then clicked on the real screen.
describe('the image chooser', () => {
  const app = useApp();

  // Where the page shows its controls (the centres of the elements `selectors` name, with a
  // document open), then the app stopped for a run without the driver.
  async function spotsThenStop(selectors) {
    const spots = await app.js((list) => {
      newDocument();
      return {
        viewHeight: innerHeight,
        controls: list.map((selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
        }),
      };
    }, selectors);
    await app.stop();
    return spots;
  }

  it('is titled for images and offers images first, then all files', async () => {
    const { viewHeight, controls: [spot] } = await spotsThenStop(['[data-action="insertImage"]']);

    const ctx = await getContext();
    ctx.env.wipeAppData();
    fs.rmSync(settingsFile(ctx.env), { force: true });
    const run = await launchShippedApp({ testBuild: true });
    try {
      const client = await run.x11.geometry(run.window);
      const viewTop = client.y + client.height - viewHeight;
      const panel = await run.openWindow(async () => {
        // A new document (once the page is up) shows the Image button.
        await run.x11.key(run.window, 'ctrl+n');
        await sleep(SETTLE_MS);
        await run.x11.exec('xdotool', ['mousemove', String(client.x + spot.x), String(viewTop + spot.y), 'click', '1']);
      }, '^Insert Image$');
      const shown = await waitUntil(() => run.events().find((e) => e.event === 'open-panel'), { message: 'the open panel' });
      assert.deepEqual({ title: shown.title, filters: shown.filters }, { title: 'Insert Image', filters: 'Images, All files' });
      await sleep(SETTLE_MS);
      await run.x11.key(panel, 'Escape');
      await waitUntil(async () => !(await run.x11.windowShown(panel)), { message: 'the panel to close' });
      await run.x11.close(run.window);
      const ended = await run.exited;
      assert.equal(ended.code, 0, ended.stderr);
    } finally {
      run.kill();
    }
  });

  it('inserts the picture picked with Return at the caret, and the saved document and its export hold it', async () => {
    const { viewHeight, controls: [imageSpot, exportSpot] } = await spotsThenStop(['[data-action="insertImage"]', '#exportButton']);
    const ctx = await getContext();
    ctx.env.wipeAppData();
    const picture = path.join(__dirname, 'fixtures', 'images', 'tiles.png');
    const base64 = fs.readFileSync(picture).toString('base64');
    const run = await launchShippedApp({ testBuild: true });
    try {
      const client = await run.x11.geometry(run.window);
      const viewTop = client.y + client.height - viewHeight;
      const click = ({ x, y }) => run.x11.exec('xdotool', ['mousemove', String(client.x + x), String(viewTop + y), 'click', '1']);
      const written = async (extension) =>
        fs.readFileSync((await waitUntil(() => run.events().find((e) => e.event === 'download-finished' && e.path.endsWith(extension)), { message: extension })).path, 'utf8');
      // Once a first panel shows, the page is up: the document to work in is made afresh.
      const first = await run.openWindow(async () => {
        await run.x11.key(run.window, 'ctrl+n');
        await sleep(SETTLE_MS);
        await click(imageSpot);
      }, '^Insert Image$');
      await sleep(SETTLE_MS);
      await run.x11.key(first, 'Escape');
      await waitUntil(async () => !(await run.x11.windowShown(first)), { message: 'the first panel to close' });
      await run.x11.key(run.window, 'ctrl+n');
      await sleep(SETTLE_MS);
      await run.x11.type(run.window, 'Holiday');
      await run.x11.key(run.window, 'Return');
      await run.x11.type(run.window, 'Beach ');

      const panel = await run.openWindow(() => click(imageSpot), '^Insert Image$');
      await sleep(SETTLE_MS);
      await run.x11.key(panel, 'ctrl+l');
      await run.x11.type(panel, picture);
      // The location field completes what was typed; Return during that is lost.
      await sleep(SETTLE_MS);
      await run.x11.key(panel, 'Return');
      await waitUntil(async () => !(await run.x11.windowShown(panel)), { message: 'the panel to close' });
      await sleep(SETTLE_MS);
      await run.x11.type(run.window, ' day');

      await run.x11.key(run.window, 'ctrl+s');
      const saved = JSON.parse(await written('.nlx'));
      const image = `<img src="data:image/png;base64,${base64}"`;
      assert.match(saved.content, /^<h1>Holiday<\/h1>/);
      const [before, after] = saved.content.split(image);
      assert.ok(after !== undefined, `the picture in the saved document: ${saved.content.slice(0, 300)}`);
      // The engine keeps a space beside an image as a no-break space.
      assert.match(before, /<h1>Holiday<\/h1><(div|p)>Beach(&nbsp;| )$/, 'the picture where the caret was');
      assert.match(after, /^[^<]*>(&nbsp;| )day<\/(div|p)>/, 'the typing after it goes on behind it');

      await click(exportSpot);
      assert.ok((await written('.html')).includes(image), 'the picture in the exported page');
      await run.x11.close(run.window);
      const ended = await run.exited;
      assert.equal(ended.code, 0, ended.stderr);
    } finally {
      run.kill();
    }
  });
});
