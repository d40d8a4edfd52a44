'use strict';
// Markdown files saved after edits made as a user makes them: the lines of the blocks left
// alone come back as they were read.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { By } = require('selenium-webdriver');
const { useApp } = require('./lib');
const { openFile } = require('./lib/open-files');

const app = useApp();

const README = fs.readFileSync(path.join(__dirname, '..', 'page', 'test', 'markdown-readme.md'), 'utf8');

// Opens the README through the chooser and retypes the last word of one of its paragraphs with
// real keys.
async function openAndRetypeWord() {
  await openFile(app, app.fixture('README.md', README));
  await app.driver
    .findElement(By.xpath("//div[contains(@class,'editor-content')]/p[.='Then open the daily sheet:']"))
    .click();
  const id = await app.window();
  for (const combo of ['End', 'Left', 'ctrl+BackSpace']) await app.x11.key(id, combo);
  await app.x11.type(id, 'page');
  await app.waitFor(() => document.querySelector('#statusModified').textContent.includes('modified'), {
    message: 'the edit taken',
  });
}

// Saves with Ctrl+S; the lines of the file that differ from the README's, as [read, saved].
async function changedLines() {
  await app.hostKey('ctrl+s');
  const saved = (await app.waitForDownload('README.md')).text.split('\n');
  const read = README.split('\n');
  assert.equal(saved.length, read.length);
  return read.flatMap((line, i) => (line === saved[i] ? [] : [[line, saved[i]]]));
}

const RETYPED = [['Then open the daily sheet:', 'Then open the daily page:']];

test('a Markdown file edited in one word saves with that line changed and no other', async () => {
  await openAndRetypeWord();
  assert.deepEqual(await changedLines(), RETYPED);
});

// What the editor shows is all a draft holds of the document; the file's text comes with it.
test('a Markdown draft restored after a crash saves with the edited line changed and no other', async () => {
  await openAndRetypeWord();
  await sleep(2000);
  await app.killAndRestart();
  await app.waitFor(() => document.querySelector('[data-action="restoreDrafts"]')?.getClientRects().length > 0, {
    message: 'the offer to restore',
  });
  await app.click('[data-action="restoreDrafts"]');
  await app.waitFor(() => document.querySelector('.editor-content p'), { message: 'the draft restored' });
  assert.deepEqual(await changedLines(), RETYPED);
});
