// Runs every page test file in this one process: a process per file (as `node --test` makes)
// costs more than the tests themselves.
//
//   node page/test/run.mjs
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
