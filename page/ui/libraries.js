// Libraries that only some files need are files of the page (lib/, see page.json's lazyLibraries),
// loaded the first time such a file is opened, so that starting the page costs nothing for them.
// A classic script is added as <script src> and read from the global it defines; a module is
// imported. Either comes from the page's own origin, which the content security policy allows.
export const LAZY_LIBRARIES = {
  'markdown-it': { path: 'lib/markdown-it.js', global: 'markdownit' },
  turndown: { path: 'lib/turndown.js', global: 'TurndownService' },
  'turndown-plugin-gfm': { path: 'lib/turndown-plugin-gfm.js', global: 'turndownPluginGfm' },
  mammoth: { path: 'lib/mammoth.js', global: 'mammoth' },
  fflate: { path: 'lib/fflate.js', global: 'fflate' },
  docx: { path: 'lib/docx.js', global: 'docx' },
  numfmt: { path: 'lib/numfmt.mjs' },
  pdfjs: { path: 'lib/pdfjs.mjs' },
};
// The pdf.js worker, imported by a worker started from a blob: address (see pdf-view.js).
export const PDF_WORKER_PATH = 'lib/pdfjs-worker.mjs';

const loadedLibraries = new Map();

export function pageFileAddress(path) {
  return new URL(path, document.baseURI).href;
}

// Resolves to the library; a failed load rejects once and is tried again on the next call.
export function loadLibrary(name) {
  if (!loadedLibraries.has(name)) {
    const library = LAZY_LIBRARIES[name];
    const loading = library.global ? loadClassicLibrary(library) : import(pageFileAddress(library.path));
    loadedLibraries.set(name, loading);
    loading.catch(() => loadedLibraries.delete(name));
  }
  return loadedLibraries.get(name);
}

function loadClassicLibrary(library) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = library.path;
    script.onload = () => {
      const loaded = window[library.global];
      if (loaded) resolve(loaded);
      else reject(new Error(library.path + ' did not define ' + library.global));
    };
    script.onerror = () => {
      script.remove();
      reject(new Error(library.path + ' could not be loaded'));
    };
    document.head.append(script);
  });
}

// The Markdown reader and writer (core/markdown.js, core/markdown-writer.js) use their libraries'
// globals; these resolve once those are defined.
export function loadMarkdownReader() {
  return loadLibrary('markdown-it');
}

export function loadMarkdownWriter() {
  return Promise.all([loadLibrary('turndown'), loadLibrary('turndown-plugin-gfm')]);
}

// Workers start only from blob: addresses (the page's policy allows no other): a classic worker
// that runs `source`, or, given page files' paths, one that imports them in order.
export function startClassicWorker(source) {
  const address = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    return new Worker(address);
  } finally {
    URL.revokeObjectURL(address);
  }
}

export function startWorkerImporting(paths) {
  return startClassicWorker(
    'importScripts(' + paths.map((path) => JSON.stringify(pageFileAddress(path))).join(',') + ');',
  );
}

// TEMPORARY, for the test bridge of app.js: lets a test replace loadLibrary.
export function replaceLoadLibraryForTests(value) {
  // eslint-disable-next-line no-func-assign
  loadLibrary = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace startClassicWorker.
export function replaceStartClassicWorkerForTests(value) {
  // eslint-disable-next-line no-func-assign
  startClassicWorker = value;
}
