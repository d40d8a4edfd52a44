// The page's files are ES modules, bundled into the page's one script from page/app.js (see
// page/assemble.mjs): each imports what it uses. Pure code (page/core) may use the language and
// nothing of the screen, and imports no screen file; screen code (page/ui) may also use the
// browser's; a worker's script (page/workers) the worker's, and the libraries it imports first.
import js from '@eslint/js';
import globals from 'globals';

const BROWSER_IN_CORE = { Blob: 'readonly', TextEncoder: 'readonly', TextDecoder: 'readonly' };
// The libraries pure code finds loaded (page/ui/libraries.js): Markdown's reader and writer.
const LIBRARIES_IN_CORE = { markdownit: 'readonly', TurndownService: 'readonly', turndownPluginGfm: 'readonly' };

const moduleRules = {
  'no-unused-vars': ['error', { vars: 'all', args: 'after-used', caughtErrors: 'none' }],
};

export default [
  { ignores: ['build/', 'build-*/', 'node_modules/', 'bench/', 'e2e/'] },
  js.configs.recommended,
  {
    files: ['page/core/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...BROWSER_IN_CORE, ...LIBRARIES_IN_CORE } },
    rules: {
      ...moduleRules,
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['**/ui/*'], message: 'Pure code imports no screen file.' }] },
      ],
    },
  },
  {
    files: ['page/ui/**/*.js', 'page/app.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser, DOMPurify: 'readonly' } },
    rules: moduleRules,
  },
  {
    files: ['page/workers/**/*.js'],
    languageOptions: {
      sourceType: 'module',
      globals: { ...globals.worker, mammoth: 'readonly', fflate: 'readonly' },
    },
    rules: {
      ...moduleRules,
      'no-restricted-imports': ['error', { patterns: [{ group: ['**/ui/*'], message: 'A worker has no screen.' }] }],
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
  },
  {
    // The middle tier: Node, with the names of the window that page/test/screen/dom.mjs puts on it.
    files: ['page/test/screen/**/*.mjs'],
    languageOptions: { sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
