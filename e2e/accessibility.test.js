'use strict';
// What axe-core finds on each main view of the page: nothing, of any impact (landmarks and
// headings included).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { useApp } = require('./lib');

const app = useApp();

// axe-core runs in the page through the driver (which the page's policy does not govern).
test('axe-core finds no problem on the main views', async () => {
  const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  const views = {
    welcome: () => {},
    document: () => createTab('d.html', 'doc', '<h1>Title</h1><p>Text</p>'),
    note: () => newDocument('txt'),
    grid: () => newDocument('sheet'),
    'find bar': () => {
      createTab('d.html', 'doc', '<p>Text</p>');
      openFindBar(true);
    },
    dialog: () => {
      createTab('d.html', 'doc', '<p>Text</p>');
      document.querySelector('button[title="Insert Table"]').click();
    },
  };
  const found = {};
  for (const [name, show] of Object.entries(views)) {
    await app.reload();
    await app.driver.executeScript(axe);
    await app.js(show);
    found[name] = await app.js(async () => {
      const result = await axe.run(document, { resultTypes: ['violations'] });
      return result.violations.map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
  }
  assert.deepEqual(found, Object.fromEntries(Object.keys(views).map((name) => [name, []])));
});
