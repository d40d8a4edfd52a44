// Imports every test file of a folder, in name order, into the running process: a process per
// file (as `node --test` makes) costs more than the tests themselves.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export async function importTestFiles(folderUrl) {
  const folder = path.dirname(fileURLToPath(folderUrl));
  for (const file of fs
    .readdirSync(folder)
    .filter((name) => name.endsWith('.test.mjs'))
    .sort()) {
    await import(path.join(folder, file));
  }
}
