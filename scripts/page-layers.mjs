// Checks that every page module imports only from its own layer or a lower one, as
// page/layers.json lists them, from esbuild's account of the page's bundle; and that every page
// file has a layer. Exits non-zero on an import that points up, or a file of no layer.
//
//   node scripts/page-layers.mjs
import fs from 'node:fs';
import path from 'node:path';
import { bundlePage } from '../page/assemble.mjs';

const { layers } = JSON.parse(fs.readFileSync(new URL('../page/layers.json', import.meta.url), 'utf8'));
const patterns = layers.map(({ files }) => files.map((glob) => path.posix.join('page', glob)));

function layerOf(file) {
  const index = patterns.findIndex((globs) => globs.some((glob) => path.matchesGlob(file, glob)));
  return index < 0 ? null : index;
}

const { metafile } = await bundlePage();
const problems = [];
for (const [file, input] of Object.entries(metafile.inputs)) {
  if (!file.startsWith('page/')) continue;
  const layer = layerOf(file);
  if (layer === null) {
    problems.push(`${file} is in no layer of page/layers.json`);
    continue;
  }
  for (const { path: target, kind } of input.imports) {
    if (kind !== 'import-statement' || !target.startsWith('page/')) continue;
    const to = layerOf(target);
    if (to !== null && to > layer) {
      problems.push(`${file} (${layers[layer].name}) imports ${target} (${layers[to].name}), a higher layer`);
    }
  }
}
for (const problem of problems) console.error(`page-layers: ${problem}`);
if (problems.length > 0) process.exit(1);
console.log(`page layers: ${layers.map((layer) => layer.name).join(' → ')}; no import points up`);
