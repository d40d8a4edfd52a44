// Build step: assembles the workspace page from its sources into one HTML document with one
// inline style sheet and one inline script (the libraries page.json inlines, then the page's
// modules bundled by esbuild from page.json's entry into one IIFE), bundles each worker's script
// beside the page, copies the libraries loaded only when needed into lib/, and ships the licences
// of every library beside it.
//
//   node page/assemble.mjs <output folder>
//
// The bundle has no source map and is not minified: its names are the sources' own, so that an
// error in the page names the function it came from (esbuild leaves comments out).

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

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

// What esbuild is asked for every bundle: the engine runs the sources' own syntax, so nothing is
// lowered; a warning fails the build as an error does.
const BUNDLE_OPTIONS = {
  bundle: true,
  format: 'iife',
  write: false,
  sourcemap: false,
  charset: 'utf8',
  legalComments: 'none',
  logLevel: 'silent',
  absWorkingDir: REPO_ROOT,
};

async function bundle(entryPoints, more = {}) {
  const result = await esbuild.build({ ...BUNDLE_OPTIONS, entryPoints, ...more });
  if (result.warnings.length) {
    const text = await esbuild.formatMessages(result.warnings, { kind: 'warning' });
    throw new Error(`esbuild warned:\n${text.join('\n')}`);
  }
  return result;
}

// The page's modules as one script, and esbuild's account of their imports (see
// scripts/import-cycles.mjs).
export async function bundlePage(manifest = readManifest()) {
  const result = await bundle([path.join(PAGE_DIR, manifest.entry)], { metafile: true });
  return { code: result.outputFiles[0].text, metafile: result.metafile };
}

export async function assemblePage(manifest = readManifest()) {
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
  ];
  const { code } = await bundlePage(manifest);
  checkInlineText(code, '</script', manifest.entry);
  script.push(code);
  return shell
    .replace(STYLE_SLOT, () => `<style>\n${style.join('\n')}</style>`)
    .replace(SCRIPT_SLOT, () => `<script>\n${script.join('\n')}</script>`);
}

// Each worker's script with what it imports, by its path beside the page.
async function bundleWorkers(manifest) {
  const entries = manifest.workers ?? [];
  if (entries.length === 0) return new Map();
  const result = await bundle(
    entries.map((file) => path.join(PAGE_DIR, file)),
    { outdir: PAGE_DIR, outbase: PAGE_DIR },
  );
  return new Map(result.outputFiles.map((file) => [path.relative(PAGE_DIR, file.path), file.contents]));
}

const written = new Set();

function writeIfChanged(file, content) {
  written.add(path.resolve(file));
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (fs.existsSync(file) && fs.readFileSync(file).equals(Buffer.from(content))) return;
  fs.writeFileSync(file, content);
}

// Files a former build left that this one did not write (a worker script since bundled into
// another) would be served too.
function removeUnwritten(folder) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.resolve(folder, entry.name);
    if (entry.isDirectory()) {
      removeUnwritten(full);
      if (fs.readdirSync(full).length === 0) fs.rmdirSync(full);
    } else if (!written.has(full)) fs.rmSync(full);
  }
}

async function main(args) {
  if (args.length !== 1) {
    console.error('usage: node page/assemble.mjs <output folder>');
    process.exit(2);
  }
  const output = args[0];
  const manifest = readManifest();
  writeIfChanged(path.join(output, 'index.html'), await assemblePage(manifest));
  const lazy = manifest.lazyLibraries ?? [];
  for (const library of lazy) writeIfChanged(path.join(output, lazyLibraryPath(library)), libraryCode(library));
  for (const [worker, code] of await bundleWorkers(manifest)) writeIfChanged(path.join(output, worker), code);
  const shipped = [...manifest.libraries, ...lazy];
  for (const library of [...shipped, ...shipped.flatMap((l) => l.bundled ?? [])]) {
    const folder = libraryFolder(library);
    const { version } = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    for (const licence of library.licences) {
      const text = fs.readFileSync(path.join(folder, licence));
      writeIfChanged(path.join(output, 'licences', `${library.package}-${version}-${licence}`), text);
    }
  }
  removeUnwritten(output);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    await main(process.argv.slice(2));
  } catch (error) {
    console.error(`assemble: ${error.message}`);
    process.exit(1);
  }
}
