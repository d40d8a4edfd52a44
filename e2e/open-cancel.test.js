'use strict';
// Cancel stops an open at whichever step it is in: decoding the bytes, or making a text file's
// markup. Each step is slowed down in the page so that the open lasts long enough to be stopped.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { openFile, workspaceState } = require('./lib/open-files');

const app = useApp();

// Nine megabytes of text: decoded in nine steps and escaped in three.
const LINE = 'a line of text & more\n';
const LINES = 420000;

const STEPS = [
  {
    step: 'decoding',
    slowDown: () => {
      const decode = TextDecoder.prototype.decode;
      TextDecoder.prototype.decode = function (...args) {
        const until = performance.now() + 400;
        while (performance.now() < until);
        return decode.apply(this, args);
      };
    },
  },
  {
    step: 'making the markup',
    // Each step waits a second more, giving the page back meanwhile.
    slowDown: () => {
      const inSteps = preformattedHtmlInSteps;
      window.preformattedHtmlInSteps = (text, pause, isCancelled) =>
        inSteps(text, (fraction) => pause(fraction).then(() => new Promise((resolve) => setTimeout(resolve, 1000))), isCancelled);
    },
  },
];

test('Cancel stops an open while it decodes or makes markup, and leaves no trace', async () => {
  const file = app.fixture('long.txt', LINE.repeat(LINES));
  const progressShown = () => !pageElements.openProgress.classList.contains('hidden');
  for (const { step, slowDown } of STEPS) {
    await app.reload();
    await app.js(slowDown);
    const before = await workspaceState(app);
    await app.click('#openButton');
    await app.$('#fileInput').sendKeys(file);
    await app.waitFor(progressShown, { message: `the progress while ${step}` });
    await app.click('.open-cancel');
    await app.waitFor(() => pageElements.openProgress.classList.contains('hidden'));
    await app.js(() => new Promise((resolve) => setTimeout(resolve, 1500)));
    assert.deepEqual(await workspaceState(app), before, step);
  }
  // Opened again, unhurried, the file comes whole.
  await app.reload();
  const tab = await openFile(app, file);
  assert.equal(tab.id, 1);
  assert.ok(await app.js((line, lines) => textFileText(getActiveTab()) === line.repeat(lines), LINE, LINES));
});

test('Cancel stops a large CSV while a worker reads it, and leaves no trace', async () => {
  const rows = Array.from({ length: 60000 }, (_, i) => `${i},"item, ${i}",é ${i % 97}`);
  const file = app.fixture('large.csv', 'id,name,note\n' + rows.join('\n') + '\n');
  await app.reload();
  // The worker gets its file two seconds late, so that the open lasts long enough to be stopped.
  await app.js(() => {
    window.Worker = class extends Worker {
      postMessage(...args) {
        setTimeout(() => super.postMessage(...args), 2000);
      }
    };
  });
  const before = await workspaceState(app);
  await app.click('#openButton');
  await app.$('#fileInput').sendKeys(file);
  await app.waitFor(() => !pageElements.openProgress.classList.contains('hidden'), { message: 'the progress' });
  await app.click('.open-cancel');
  await app.waitFor(() => pageElements.openProgress.classList.contains('hidden'));
  await app.js(() => new Promise((resolve) => setTimeout(resolve, 3000)));
  assert.deepEqual(await workspaceState(app), before);

  await app.reload();
  const tab = await openFile(app, file);
  assert.equal(tab.id, 1);
  const read = await app.js(() => {
    const grid = getActiveTab().content;
    return [compactGridStores.has(grid), grid.length, gridRowAt(grid, 60000).slice(0, 3)];
  });
  assert.deepEqual(read, [true, 60002, ['59999', 'item, 59999', 'é 53']]);
});
