// Build step: assembles the workspace page from its sources into one HTML document with one
// inline style sheet and one inline script, in the order page.json gives, copies the libraries
// loaded only when needed into lib/ and the workers' scripts beside the page, and ships the licences of every library beside it.
//
//   node page/assemble.mjs <output folder>
//
// Plain concatenation, no bundler: every top-level name of every file stays a name of the
// page's one script, where the end-to-end tests and the benchmark reach it.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const PAGE_DIR = path.dirname(fileURLToPath(import.meta.url));
const REPO_ROOT = path.dirname(PAGE_DIR);
// Where index.html takes the style sheets and the scripts.
const STYLE_SLOT = /<style>\s*<\/style>/;
const SCRIPT_SLOT = /<script>\s*<\/script>/;

export function readManifest() {
  return JSON.parse(fs.readFileSync(path.join(PAGE_DIR, 'page.json'), 'utf8'));
}

// A bundled package may sit inside the folder of the library that bundles it (`folder`).
function libraryFolder(library) {
  return path.join(REPO_ROOT, 'node_modules', library.folder ?? library.package);
}

// A library's code as the page holds it: without its source-map comment (the map is not
// shipped).
function libraryCode(library) {
  const code = fs.readFileSync(path.join(libraryFolder(library), library.file), 'utf8');
  return code.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
}

// Where the page finds a library loaded when needed (page/ui/libraries.js asks for this name).
export function lazyLibraryPath(library) {
  return `lib/${library.name}.${library.module ? 'mjs' : 'js'}`;
}

function readSource(file) {
  return fs.readFileSync(path.join(PAGE_DIR, file), 'utf8');
}

// Text inside an inline element ends at the first "</script" or "</style"; a source holding
// one would cut the page short.
function checkInlineText(text, endTag, origin) {
  if (text.toLowerCase().includes(endTag)) {
    throw new Error(`${origin} contains "${endTag}", which would end the inline element early`);
  }
}

export function assemblePage(manifest = readManifest()) {
  const shell = readSource('index.html');
  for (const slot of [STYLE_SLOT, SCRIPT_SLOT]) {
    const found = shell.match(new RegExp(slot.source, 'g'));
    if (found?.length !== 1) throw new Error(`index.html must hold one empty ${slot.source} exactly once`);
  }
  const style = manifest.styles.map((file) => {
    const text = readSource(file);
    checkInlineText(text, '</style', file);
    return `/* ${file} */\n${text}`;
  });
  const script = [
    ...manifest.libraries.map((library) => {
      const code = libraryCode(library);
      checkInlineText(code, '</script', library.package);
      return code;
    }),
    ...manifest.scripts.map((file) => {
      const text = readSource(file);
      checkInlineText(text, '</script', file);
      return `// ${file}\n${text}`;
    }),
  ];
  return shell
    .replace(STYLE_SLOT, () => `<style>\n${style.join('\n')}</style>`)
    .replace(SCRIPT_SLOT, () => `<script>\n${script.join('\n')}</script>`);
}

function writeIfChanged(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (fs.existsSync(file) && fs.readFileSync(file).equals(Buffer.from(content))) return;
  fs.writeFileSync(file, content);
}

function main(args) {
  if (args.length !== 1) {
    console.error('usage: node page/assemble.mjs <output folder>');
    process.exit(2);
  }
  const output = args[0];
  const manifest = readManifest();
  writeIfChanged(path.join(output, 'index.html'), assemblePage(manifest));
  const lazy = manifest.lazyLibraries ?? [];
  for (const library of lazy) writeIfChanged(path.join(output, lazyLibraryPath(library)), libraryCode(library));
  for (const worker of manifest.workers ?? []) {
    writeIfChanged(path.join(output, worker), fs.readFileSync(path.join(PAGE_DIR, worker)));
  }
  const shipped = [...manifest.libraries, ...lazy];
  for (const library of [...shipped, ...shipped.flatMap((l) => l.bundled ?? [])]) {
    const folder = libraryFolder(library);
    const { version } = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    for (const licence of library.licences) {
      const text = fs.readFileSync(path.join(folder, licence));
      writeIfChanged(path.join(output, 'licences', `${library.package}-${version}-${licence}`), text);
    }
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main(process.argv.slice(2));
  } catch (error) {
    console.error(`assemble: ${error.message}`);
    process.exit(1);
  }
}
