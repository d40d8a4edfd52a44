// Counts the imports of the page's modules that lie on a cycle (within a group of files that
// import each other, directly or not), from esbuild's account of the page's bundle, and lists the
// groups. Exits non-zero when the count is above the ceiling below: a new cycle fails the lint
// step, and the ceiling comes down as cycles are broken, to 0.
//
//   node scripts/import-cycles.mjs
import path from 'node:path';
import { bundlePage } from '../page/assemble.mjs';

// The one place the allowed count is kept.
const ALLOWED_CYCLIC_IMPORTS = 0;

const { metafile } = await bundlePage();
const page = (file) => file.startsWith('page/') && !file.startsWith('page/app.js');
const imports = new Map();
for (const [file, input] of Object.entries(metafile.inputs)) {
  if (!page(file)) continue;
  imports.set(
    file,
    input.imports.filter((i) => i.kind === 'import-statement' && page(i.path)).map((i) => i.path),
  );
}

// Tarjan's strongly connected components.
const meta = new Map();
const stack = [];
const groups = [];
let index = 0;
function visit(file) {
  const m = { index, low: index, on: true };
  meta.set(file, m);
  index++;
  stack.push(file);
  for (const next of imports.get(file) ?? []) {
    if (!meta.has(next)) {
      visit(next);
      m.low = Math.min(m.low, meta.get(next).low);
    } else if (meta.get(next).on) m.low = Math.min(m.low, meta.get(next).index);
  }
  if (m.low !== m.index) return;
  const group = [];
  let member;
  do {
    member = stack.pop();
    meta.get(member).on = false;
    group.push(member);
  } while (member !== file);
  groups.push(group);
}
for (const file of imports.keys()) if (!meta.has(file)) visit(file);

const groupOf = new Map();
groups.forEach((group, i) => group.forEach((file) => groupOf.set(file, i)));
let cyclic = 0;
for (const [file, list] of imports) for (const next of list) if (groupOf.get(next) === groupOf.get(file)) cyclic++;

const name = (file) => path.posix.relative('page', file);
for (const group of groups.filter((g) => g.length > 1).sort((a, b) => b.length - a.length)) {
  console.log(`import cycle among ${group.length} files: ${group.map(name).sort().join(' ')}`);
}
console.log(`imports on a cycle: ${cyclic} (at most ${ALLOWED_CYCLIC_IMPORTS} allowed)`);
if (cyclic > ALLOWED_CYCLIC_IMPORTS) {
  console.error('import-cycles: a new import closes a cycle; import from a lower layer, or move the name down');
  process.exit(1);
}
