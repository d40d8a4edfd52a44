'use strict';
// The page shell as a user meets it: regions at load, the sidebar toggle, the
// inert supported-formats list.

const test = require('node:test');
const assert = require('node:assert/strict');
const { useApp } = require('./lib');
const { statusFields, isShown } = require('./workspace');

const app = useApp();

test('at load: welcome screen, format toolbar, only the new-tab button, status texts', async () => {
  assert.equal(await app.js(() => document.title), 'Morvane Nolvi');
  assert.ok(await isShown(app, '#welcomeScreen'));
  assert.ok(await isShown(app, '#formatToolbar'));
  assert.ok(await app.$('#formatToolbar button[aria-label="Bold"]').isDisplayed());
  const bar = await app.js(() => Array.from(document.getElementById('tabBar').children, (el) => [el.className, el.textContent.trim()]));
  assert.deepEqual(bar, [['tab-list', ''], ['tab-new', '+']]);
  assert.deepEqual(await statusFields(app), ['No file open', '', '0 words', '—']);
  assert.equal(await app.text('.statusbar-right span:last-child'), 'Morvane Nolvi v1.0.0');
  // The page never scrolls as a whole.
  assert.deepEqual(
    await app.js(() => [document.documentElement.scrollHeight <= innerHeight, document.documentElement.scrollWidth <= innerWidth]),
    [true, true]);
});

test('the sidebar toggle hides the sidebar, gives its width to the editor area, and shows it again', async () => {
  const areaWidth = () => app.js(() => document.getElementById('editorArea').getBoundingClientRect().width);
  const before = await areaWidth();
  await app.click('button[title="Toggle Sidebar"]');
  assert.equal(await app.$('#sidebar').isDisplayed(), false);
  assert.equal(await areaWidth(), before + 220);
  await app.click('button[title="Toggle Sidebar"]');
  assert.equal(await app.$('#sidebar').isDisplayed(), true);
  assert.equal(await areaWidth(), before);
});

test('a click on a supported-formats row changes nothing', async () => {
  const snapshot = () => app.js(() => [document.body.innerHTML, tabs.length, nolviTest.activeTabId()]);
  const before = await snapshot();
  for (const row of await app.$$('.sidebar > .recent-item')) await row.click();
  assert.deepEqual(await snapshot(), before);
});

test('the welcome buttons make the three kinds of new document', async () => {
  const cases = [
    ['Document', 'doc', 'Untitled Document'],
    ['Spreadsheet', 'sheet', 'Untitled Spreadsheet'],
    ['Plain Text', 'txt', 'Untitled.txt'],
  ];
  for (const [label, type, name] of cases) {
    await app.reload();
    await app.driver.findElement({ xpath: `//button[@class="welcome-btn"][.//span[text()="${label}"]]` }).click();
    assert.deepEqual(await app.js(() => tabs.map((t) => [t.type, t.name])), [[type, name]], label);
  }
});

test('many tabs scroll the tab list sideways, not the page', async () => {
  await app.js(() => {
    for (let i = 0; i < 30; i++) newDocument('txt');
  });
  const bar = await app.js(() => {
    const el = document.getElementById('tabList');
    return { overflows: el.scrollWidth > el.clientWidth, pageWidth: document.documentElement.scrollWidth };
  });
  assert.ok(bar.overflows);
  assert.ok(bar.pageWidth <= (await app.js(() => innerWidth)));
});
