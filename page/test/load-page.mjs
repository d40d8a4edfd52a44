// The page's pure modules (page/core), imported as they are, and their exported names:
//
//   const { parseDelimitedText, gridToCsv } = loadCore();
//   const { countWordsInText } = loadCore(['core/text.js', 'core/word-count.js']);
//
// Node has nothing of the browser but what pure code may use (Blob, TextEncoder, TextDecoder),
// so pure code that reaches for the screen fails here.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const PAGE_DIR = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

export function coreFiles() {
  return fs
    .readdirSync(path.join(PAGE_DIR, 'core'))
    .filter((name) => name.endsWith('.js'))
    .sort()
    .map((name) => `core/${name}`);
}

const modules = new Map();
for (const file of coreFiles()) modules.set(file, await import(pathToFileURL(path.join(PAGE_DIR, file)).href));

// The names `files` export (page/core entries such as 'core/text.js'); a name none of them
// exports throws, as an import of it would fail; the language's own names (Int32Array) are
// Node's. `globalThis` is Node's too, where a test puts a library that pure code finds loaded in
// the page.
export function loadCore(files = coreFiles()) {
  for (const file of files) if (!modules.has(file)) throw new Error(`${file} is not a core file`);
  return new Proxy(
    {},
    {
      get(_, name) {
        // Not a promise, and not something Node inspects by symbol.
        if (typeof name !== 'string' || name === 'then') return undefined;
        if (!IDENTIFIER.test(name)) throw new Error(`${name} is not a name`);
        if (name === 'globalThis') return globalThis;
        const owner = files.find((file) => name in modules.get(file));
        if (!owner && name in globalThis) return globalThis[name];
        if (!owner) throw new ReferenceError(`${name} is not exported by ${files.join(', ')}`);
        return modules.get(owner)[name];
      },
    },
  );
}

// A copy of a value as plain lists and records, for comparing: a grid is read row by row, so a
// compact grid gives its rows as decoded.
export function plain(value) {
  if (Array.isArray(value)) return Array.from({ length: value.length }, (_, i) => plain(value[i]));
  if (value === null || typeof value !== 'object') return value;
  const copy = {};
  for (const key of Object.keys(value)) copy[key] = plain(value[key]);
  return copy;
}
