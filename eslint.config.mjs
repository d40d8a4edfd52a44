// The page's files are plain scripts joined into one (page/page.json gives the order), so a
// name declared at the top of one file is a global of every other. Pure code (page/core) may use
// the language and nothing of the screen; screen code (page/ui) may also use the browser's.
import fs from 'node:fs';
import js from '@eslint/js';
import globals from 'globals';

const manifest = JSON.parse(fs.readFileSync('page/page.json', 'utf8'));
const TOP_LEVEL_NAME = /^(?:async\s+)?function(?:\s*\*\s*|\s+)([\w$]+)|^(?:const|let|var|class)\s+([\w$]+)/gm;

function topLevelNames(file) {
  const source = fs.readFileSync(`page/${file}`, 'utf8');
  return Array.from(source.matchAll(TOP_LEVEL_NAME), (match) => match[1] ?? match[2]);
}

// Each file sees the top-level names of the others: of every page file for screen code, of the
// other pure files only for pure code.
function namesOfOthers(file, files) {
  const names = {};
  for (const other of files) {
    if (other !== file) for (const name of topLevelNames(other)) names[name] = 'writable';
  }
  return names;
}

const coreFiles = manifest.scripts.filter((file) => file.startsWith('core/'));
const BROWSER_IN_CORE = { Blob: 'readonly', TextEncoder: 'readonly', TextDecoder: 'readonly' };
// The libraries page.json inlines for pure code: Markdown's reader and writer.
const LIBRARIES_IN_CORE = { markdownit: 'readonly', TurndownService: 'readonly', turndownPluginGfm: 'readonly' };

const pageScriptRules = {
  // Top-level names are used by the files that come after.
  'no-unused-vars': ['error', { vars: 'local', args: 'after-used', caughtErrors: 'none' }],
};

export default [
  { ignores: ['build/', 'build-*/', 'node_modules/', 'bench/', 'e2e/'] },
  js.configs.recommended,
  ...manifest.scripts.map((file) => {
    const core = file.startsWith('core/');
    return {
      files: [`page/${file}`],
      languageOptions: {
        sourceType: 'script',
        globals: core
          ? { ...BROWSER_IN_CORE, ...LIBRARIES_IN_CORE, ...namesOfOthers(file, coreFiles) }
          : { ...globals.browser, DOMPurify: 'readonly', ...namesOfOthers(file, manifest.scripts) },
      },
      rules: pageScriptRules,
    };
  }),
  // A worker's script runs in a worker of its own, after the libraries it imports.
  ...(manifest.workers ?? [])
    .filter((file) => file.startsWith('workers/'))
    .map((file) => ({
      files: [`page/${file}`],
      languageOptions: {
        sourceType: 'script',
        // The page's files a worker imports are in the same list.
        globals: {
          ...globals.worker,
          mammoth: 'readonly',
          fflate: 'readonly',
          ...namesOfOthers(file, manifest.workers),
        },
      },
      rules: pageScriptRules,
    })),
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
];
