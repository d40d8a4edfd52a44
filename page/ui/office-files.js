// Readers of word-processor documents, workbooks and presentations. Each takes the file's bytes
// and resolves to the tabs to open ([{ name, type, content, entryType, file, notice, readOnly }]), to
// null when the open was cancelled, or rejects with an UnreadableFileError whose message is
// the reason the placeholder shows.

import { escapeHtml, nameStem } from '../core/text.js';
import { compactGridFromScan } from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { EMPTY_EDITOR_MARKUP } from '../core/document-markup.js';
import { UnreadableFileError, checkPackageBytes } from '../core/office-package.js';
import { WORKBOOK_KIND } from '../core/workbook-reader.js';
import { readPresentation } from '../core/presentation-reader.js';
import { sanitizeMarkup, vouchForMarkup } from './sanitizer.js';
import { LAZY_LIBRARIES, loadLibrary, pageFileAddress, startWorkerImporting } from './libraries.js';

const DOCX_KIND = 'a .docx document';
const DOCX_FILE = Object.freeze({ format: 'docx', notice: '' });
const DOCX_NOT_KEPT_NOTICE = 'Some formatting of this document was not kept.';
const DOCX_WORKER_PATH = 'workers/docx-reader.js';
const IMMEDIATE_WORKER_PATH = 'workers/immediate.js';
const WORKBOOK_WORKER_PATH = 'workers/workbook-reader.js';
const DOCUMENT_IMAGE_ADDRESS = /^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=]*$/i;

// `onCancel(stop)` registers what stops the read (see opening.js).
export async function readWordDocumentFile(file, bytes, pause, isCancelled, onCancel) {
  checkPackageBytes(bytes, DOCX_KIND);
  // Images come back as short stand-ins that hold a nonce, so that no text of the document can
  // pass for one: the sanitizer keeps them like any data: address of an image and has nothing to
  // gain from reading megabytes of base64, which took it seconds.
  const standIn = 'data:image/png;base64,NolviImage' + Math.random().toString(36).slice(2) + 'n';
  const converted = await convertDocxInWorker(bytes, standIn, onCancel);
  if (!converted) return null;
  const sanitized = await sanitizeMarkupInSteps(converted.html, pause, isCancelled);
  if (sanitized === null) return null;
  const pattern = new RegExp(standIn.replace(/[.+]/g, '\\$&') + '(\\d+)x', 'g');
  // The images' addresses are base64 of bytes of an image type, checked here, once each however
  // often the document shows them: nothing in them can leave the attribute, so the markup needs
  // no sanitizing again when it is shown.
  const checked = new Map();
  const imageAddress = (index) => {
    if (!checked.has(index)) {
      const address = converted.images[Number(index)];
      checked.set(index, typeof address === 'string' && DOCUMENT_IMAGE_ADDRESS.test(address) ? address : '');
    }
    return checked.get(index);
  };
  const html = vouchForMarkup(sanitized.replace(pattern, (whole, index) => imageAddress(index)));
  return [
    {
      name: file.name,
      type: 'doc',
      content: html || EMPTY_EDITOR_MARKUP,
      entryType: 'docx',
      // Saved, it goes back out as a .docx; the description travels with its drafts.
      file: DOCX_FILE,
      notice: converted.dropped ? DOCX_NOT_KEPT_NOTICE : '',
    },
  ];
}

// The converter runs in a worker of its own (workers/docx-reader.js), started for one document
// (when it was chosen, see prepareReaderWorker) and ended with it: a cancelled open ends it at
// once. Resolves to { html, images, dropped }, or null once cancelled.
export function convertDocxInWorker(bytes, standIn, onCancel) {
  const { worker, failed } = takeReaderWorker('docx');
  return new Promise((resolve, reject) => {
    const end = () => worker.terminate();
    if (failed) {
      end();
      reject(new UnreadableFileError('The .docx reader could not be started.'));
      return;
    }
    onCancel(() => {
      end();
      resolve(null);
    });
    worker.onmessage = (event) => {
      end();
      if (event.data.error !== undefined) {
        reject(new UnreadableFileError('The file is damaged or incomplete: it cannot be read as ' + DOCX_KIND + '.'));
      } else resolve(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      end();
      reject(new UnreadableFileError('The .docx reader could not be started.'));
    };
    const copy = bytes.slice().buffer;
    worker.postMessage({ bytes: copy, standIn }, [copy]);
  });
}

// Markup read from a file can be long: from this size on it is sanitized some of its top-level
// nodes at a time, for at most this long a step, so that the page paints between steps. Nodes go
// to the sanitizer in groups of about SANITIZE_GROUP_CHARS: each call has a cost of its own, which
// for a document of many short paragraphs was most of the time.
const SANITIZE_IN_STEPS_CHARS = 20000;
const SANITIZE_GROUP_CHARS = 8000;
const SANITIZE_STEP_MS = 25;

// Resolves to the sanitized markup, or null once `isCancelled()`. Each group of whole top-level
// nodes comes out of the sanitizer whole and closed, so the pieces put together read as the whole
// would.
export async function sanitizeMarkupInSteps(html, pause, isCancelled) {
  if (html.length < SANITIZE_IN_STEPS_CHARS) return sanitizeMarkup(html);
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const nodes = Array.from(body.childNodes);
  const pieces = [];
  let group = [];
  let groupChars = 0;
  let stepStart = performance.now();
  for (const [index, node] of nodes.entries()) {
    let piece = '';
    if (node.nodeType === Node.ELEMENT_NODE) piece = node.outerHTML;
    else if (node.nodeType === Node.TEXT_NODE) piece = escapeHtml(node.data);
    group.push(piece);
    groupChars += piece.length;
    if (groupChars < SANITIZE_GROUP_CHARS && index < nodes.length - 1) continue;
    pieces.push(sanitizeMarkup(group.join('')));
    group = [];
    groupChars = 0;
    if (performance.now() - stepStart > SANITIZE_STEP_MS) {
      await pause((index + 1) / nodes.length);
      if (isCancelled()) return null;
      stepStart = performance.now();
    }
  }
  return pieces.join('');
}

export async function readPresentationFile(file, bytes) {
  const fflate = await loadLibrary('fflate');
  const { html } = readPresentation(bytes, fflate.unzipSync);
  return [{ name: file.name, type: 'doc', content: sanitizeMarkup(html), entryType: 'pptx', readOnly: true }];
}

// One grid tab per worksheet, named "book — Sheet". The workbook is read in a worker of its own,
// started for one file and ended with it: a cancelled open ends it at once. `pause(fraction)`
// and `onCancel(stop)` are those of the open (see opening.js).
export async function readWorkbookFile(file, bytes, pause, onCancel) {
  checkPackageBytes(bytes, WORKBOOK_KIND);
  const sheets = await readWorkbookInWorker(bytes, pause, onCancel);
  if (!sheets) return null;
  return sheets.map(({ name, text, scan }) => ({
    name: nameStem(file.name) + ' — ' + name,
    type: 'sheet',
    content: scan ? compactGridFromScan({ ...scan, delim: ',' }) : delimitedTextToGrid(text, ','),
    entryType: 'xlsx',
  }));
}

// What starts each reader's worker: the docx worker imports a setImmediate for mammoth's zip
// reader (workers/immediate.js), then mammoth and its own script; the workbook worker fflate,
// then its own. A worker's script holds the page's files it uses (bundled, see page.json).
const READER_WORKER_STARTS = {
  docx: () => startWorkerImporting([IMMEDIATE_WORKER_PATH, LAZY_LIBRARIES.mammoth.path, DOCX_WORKER_PATH]),
  xlsx: () => {
    const worker = startWorkerImporting([LAZY_LIBRARIES.fflate.path, WORKBOOK_WORKER_PATH]);
    worker.postMessage({ formatsAddress: pageFileAddress(LAZY_LIBRARIES.numfmt.path) });
    return worker;
  },
};

// Reader workers started when a file of their kind was chosen, so that they load their scripts
// while the file is read, by kind: { worker, failed }. One left unused (the read failed or was
// cancelled) waits for the next file of its kind a while, then ends.
const preparedReaderWorkers = new Map();
const PREPARED_READER_WORKER_MS = 30000;

export function prepareReaderWorker(kind) {
  if (preparedReaderWorkers.has(kind)) return;
  const prepared = { worker: READER_WORKER_STARTS[kind](), failed: false };
  prepared.worker.onerror = (event) => {
    event.preventDefault();
    prepared.failed = true;
  };
  prepared.timer = setTimeout(() => {
    if (preparedReaderWorkers.get(kind) !== prepared) return;
    preparedReaderWorkers.delete(kind);
    prepared.worker.terminate();
  }, PREPARED_READER_WORKER_MS);
  preparedReaderWorkers.set(kind, prepared);
}

// The prepared worker of `kind`, else one started now: { worker, failed }. Its onerror is the
// caller's to set.
function takeReaderWorker(kind) {
  const prepared = preparedReaderWorkers.get(kind);
  preparedReaderWorkers.delete(kind);
  if (!prepared) return { worker: READER_WORKER_STARTS[kind](), failed: false };
  clearTimeout(prepared.timer);
  prepared.worker.onerror = null;
  return prepared;
}

// Resolves to the worker's sheets (see workers/workbook-reader.js), or null once cancelled.
export function readWorkbookInWorker(bytes, pause, onCancel) {
  const { worker, failed } = takeReaderWorker('xlsx');
  return new Promise((resolve, reject) => {
    const end = () => worker.terminate();
    const failedToStart = () => {
      end();
      reject(new UnreadableFileError('The .xlsx reader could not be started.'));
    };
    if (failed) {
      failedToStart();
      return;
    }
    onCancel(() => {
      end();
      resolve(null);
    });
    worker.onmessage = ({ data }) => {
      if (data.progress !== undefined) {
        pause(data.progress);
        return;
      }
      end();
      if (data.sheets) resolve(data.sheets);
      else if (data.reason !== undefined) reject(new UnreadableFileError(data.reason));
      else reject(new Error(data.error));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      failedToStart();
    };
    const copy = bytes.slice().buffer;
    worker.postMessage({ bytes: copy }, [copy]);
  });
}

// TEMPORARY, for the test bridge of app.js: lets a test replace convertDocxInWorker.
export function replaceConvertDocxInWorkerForTests(value) {
  // eslint-disable-next-line no-func-assign
  convertDocxInWorker = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace readWorkbookInWorker.
export function replaceReadWorkbookInWorkerForTests(value) {
  // eslint-disable-next-line no-func-assign
  readWorkbookInWorker = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace sanitizeMarkupInSteps.
export function replaceSanitizeMarkupInStepsForTests(value) {
  // eslint-disable-next-line no-func-assign
  sanitizeMarkupInSteps = value;
}
