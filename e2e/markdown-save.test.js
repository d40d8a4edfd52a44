'use strict';
// Markdown files saved after edits made as a user makes them: the lines of the blocks left
// alone come back as they were read.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

// A README opened through the chooser, one word retyped with real keys, saved with Ctrl+S: the
// file differs from the one read in that line only.
test('a Markdown file edited in one word saves with that line changed and no other', async () => {
  const readme = fs.readFileSync(path.join(__dirname, '..', 'page', 'test', 'markdown-readme.md'), 'utf8');
  await openFile(app, app.fixture('README.md', readme));
  await app.driver
    .findElement(By.xpath("//div[contains(@class,'editor-content')]/p[.='Then open the daily sheet:']"))
    .click();
  const id = await app.window();
  for (const combo of ['End', 'Left', 'ctrl+BackSpace']) await app.x11.key(id, combo);
  await app.x11.type(id, 'page');
  await app.waitFor(() => document.querySelector('#statusModified').textContent.includes('modified'), {
    message: 'the edit taken',
  });
  await app.hostKey('ctrl+s');
  const saved = (await app.waitForDownload('README.md')).text.split('\n');
  const read = readme.split('\n');
  assert.equal(saved.length, read.length);
  const changed = read.flatMap((line, i) => (line === saved[i] ? [] : [[line, saved[i]]]));
  assert.deepEqual(changed, [['Then open the daily sheet:', 'Then open the daily page:']]);
});
