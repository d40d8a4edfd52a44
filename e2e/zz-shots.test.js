'use strict';
const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { useApp } = require('./lib');
process.env.GSETTINGS_BACKEND = 'keyfile';
const app = useApp();
const OUT = '/work/shots';
async function shot(name) {
  await sleep(700);
  await app.x11.screenshot(path.join(OUT, name + '.png'), await app.window());
}
async function series(theme) {
  await app.js(() => createTab('story.html', 'doc', '<h1>Harbour notes</h1><p>The <b>harbour</b> at dawn was quiet. <i>Boats</i> lay still.</p><ul><li>First item about the harbour</li><li>Second item</li></ul><table><tr><td>Cell A</td><td>Cell B</td></tr><tr><td>harbour</td><td>2</td></tr></table><p>Another paragraph mentioning the harbour again.</p>'));
  await app.click('.editor-content p');
  await shot(theme + '-document');
  await app.press('ctrl+h');
  await app.type('harbour');
  await sleep(500);
  await shot(theme + '-find-replace');
  await app.js(() => closeFindBar());
  await app.js(() => { setTimeout(() => insertTable(), 0); });
  await sleep(500);
  await shot(theme + '-insert-table-dialog');
  await app.x11.key(await app.window(), 'Escape');
  await app.js(() => { const d = document.querySelector('#pageDialog, .page-dialog, dialog'); return d && d.outerHTML.slice(0, 200); }).then((d) => console.log(d));
  await app.js(() => createTab('table.csv', 'csv', Array.from({ length: 60 }, (_, i) => ['harbour ' + i, String(i * 3), i % 2 ? 'odd' : 'even'])));
  await app.click('td[data-r="2"][data-c="1"]');
  await app.press('ctrl+f');
  await app.type('harbour 1');
  await sleep(800);
  await shot(theme + '-grid-find');
  console.log(JSON.stringify(await app.js(() => [String(getSelection()).slice(0, 80), getSelection().rangeCount, CSS.highlights.get('find-match')?.size, CSS.highlights.get('find-current')?.size, [...CSS.highlights.keys()], [...(CSS.highlights.get('find-match') || [])].slice(0, 5).map(String), document.activeElement.id])));
  await app.js(() => closeFindBar());
  await app.js(() => { getActiveTab().modified = true; setTimeout(() => closeTab(activeTabId), 0); });
  await sleep(500);
  await shot(theme + '-close-question');
}
test('dark', async () => {
  await series('dark');
});
test('light', async () => {
  const dir = path.join(app.env.configHome, 'glib-2.0', 'settings');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'keyfile'), "[org/gnome/desktop/interface]\ncolor-scheme='prefer-light'\n");
  await app.restartApp({ keepData: true });
  await series('light');
});
