// The middle tier: the page's screen modules in Node over a DOM of happy-dom (dom.mjs), every
// file in this one process, as the pure tier runs. A process of its own, so that the pure tier
// keeps finding no browser names.
//
//   node page/test/screen/run.mjs
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const folder = path.dirname(fileURLToPath(import.meta.url));
for (const file of fs
  .readdirSync(folder)
  .filter((name) => name.endsWith('.test.mjs'))
  .sort()) {
  await import(path.join(folder, file));
}
