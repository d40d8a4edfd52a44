// Runs the page's pure files (page/core, in the order of page.json) in a fresh node:vm context
// and gives their top-level names, as the page's one script would see them:
//
//   const { parseDelimitedText, gridToCsv } = loadCore();
//   const { countWordsInText } = loadCore(['core/text.js', 'core/word-count.js']);
//
// The context holds nothing of the browser but the names pure code may use (Blob, TextEncoder and
// TextDecoder, Node's own), so pure code that reaches for the screen fails here.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const PAGE_DIR = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

export function coreFiles() {
  const manifest = JSON.parse(fs.readFileSync(path.join(PAGE_DIR, 'page.json'), 'utf8'));
  return manifest.scripts.filter((file) => file.startsWith('core/'));
}

// `files` (page.json entries such as 'core/text.js') run in page.json order, whatever the
// order given. The answer reads any top-level name, function, const or let; a name that is not
// there throws, as it would in the page.
//
// The files run as one function body, not as scripts of their own: a name on the global object
// of a vm context is looked up through the context's interceptor on every use, which makes the
// readers' loops over a large text many times slower than in the page. Declared at the top of
// one body, the names see each other as the files' top levels do in the page's one script.
export function loadCore(files = coreFiles()) {
  const all = coreFiles();
  for (const file of files) if (!all.includes(file)) throw new Error(`${file} is not a core file of page.json`);
  const sources = all.filter((file) => files.includes(file)).map((file) => `// ${file}\n${readSource(file)}`);
  const context = vm.createContext({ Blob, TextEncoder, TextDecoder });
  const valueOf = vm.runInContext(
    `(function () {\n${sources.join('\n')}\nreturn (name) => eval(name);\n})()`,
    context,
    {
      filename: path.join(PAGE_DIR, 'core'),
    },
  );
  return new Proxy(
    {},
    {
      get(_, name) {
        // Not a promise, and not something Node inspects by symbol.
        if (typeof name !== 'string' || name === 'then') return undefined;
        if (!IDENTIFIER.test(name)) throw new Error(`${name} is not a name`);
        return valueOf(name);
      },
    },
  );
}

function readSource(file) {
  return fs.readFileSync(path.join(PAGE_DIR, file), 'utf8');
}

// Lists and records made inside the context have that context's prototypes, which strict
// deep equality tells apart from this realm's: a copy of a value in this realm's terms, for
// comparing. A grid is read row by row, so a compact grid gives its rows as decoded.
export function plain(value) {
  if (Array.isArray(value)) return Array.from({ length: value.length }, (_, i) => plain(value[i]));
  if (value === null || typeof value !== 'object') return value;
  const copy = {};
  for (const key of Object.keys(value)) copy[key] = plain(value[key]);
  return copy;
}
