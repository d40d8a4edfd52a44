// Readers of word-processor documents, workbooks and presentations. Each takes the file's bytes
// and resolves to the tabs to open ([{ name, type, content, entryType, notice, readOnly }]), to
// null when the open was cancelled, or rejects with an UnreadableFileError whose message is
// the reason the placeholder shows.

const DOCX_KIND = 'a .docx document';
const DOCX_NOT_KEPT_NOTICE = 'Some formatting of this document was not kept.';
const DOCX_WORKER_PATH = 'workers/docx-reader.js';
const OFFICE_PACKAGE_PATH = 'core/office-package.js';
const INFLATE_WORKER_PATH = 'workers/inflate.js';
const DOCUMENT_IMAGE_ADDRESS = /^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=]*$/i;

// `onCancel(stop)` registers what stops the read (see opening.js).
async function readWordDocumentFile(file, bytes, pause, isCancelled, onCancel) {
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
  // The images' addresses are base64 of bytes of an image type, checked here: nothing in them can
  // leave the attribute, so the markup needs no sanitizing again when it is shown.
  const imageAddress = (index) => {
    const address = converted.images[Number(index)];
    return typeof address === 'string' && DOCUMENT_IMAGE_ADDRESS.test(address) ? address : '';
  };
  const html = vouchForMarkup(sanitized.replace(pattern, (whole, index) => imageAddress(index)));
  return [
    {
      name: file.name,
      type: 'doc',
      content: html || EMPTY_EDITOR_MARKUP,
      entryType: 'docx',
      notice: converted.dropped ? DOCX_NOT_KEPT_NOTICE : '',
    },
  ];
}

// The converter runs in a worker of its own (workers/docx-reader.js), started for one document
// and ended with it: a cancelled open ends it at once. Resolves to { html, images, dropped }, or
// null once cancelled.
function convertDocxInWorker(bytes, standIn, onCancel) {
  const worker = startWorkerImporting([LAZY_LIBRARIES.mammoth.path, OFFICE_PACKAGE_PATH, DOCX_WORKER_PATH]);
  return new Promise((resolve, reject) => {
    const end = () => worker.terminate();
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

// Markup read from a file can be long: from this size on it is sanitized a few of its top-level
// nodes at a time, for at most this long a step, so that the page paints between steps.
const SANITIZE_IN_STEPS_CHARS = 20000;
const SANITIZE_STEP_MS = 25;

// Resolves to the sanitized markup, or null once `isCancelled()`. Each top-level node comes out of
// the sanitizer whole and closed, so the pieces put together read as the whole would.
async function sanitizeMarkupInSteps(html, pause, isCancelled) {
  if (html.length < SANITIZE_IN_STEPS_CHARS) return sanitizeMarkup(html);
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const nodes = Array.from(body.childNodes);
  const pieces = [];
  let stepStart = performance.now();
  for (const [index, node] of nodes.entries()) {
    if (node.nodeType === Node.ELEMENT_NODE) pieces.push(sanitizeMarkup(node.outerHTML));
    else if (node.nodeType === Node.TEXT_NODE) pieces.push(escapeHtml(node.data));
    if (performance.now() - stepStart > SANITIZE_STEP_MS) {
      await pause((index + 1) / nodes.length);
      if (isCancelled()) return null;
      stepStart = performance.now();
    }
  }
  return pieces.join('');
}

async function readPresentationFile(file, bytes) {
  const fflate = await loadLibrary('fflate');
  const { html } = readPresentation(bytes, fflate.unzipSync);
  return [{ name: file.name, type: 'doc', content: sanitizeMarkup(html), entryType: 'pptx', readOnly: true }];
}

// An inflater in a worker of its own (workers/inflate.js), for the parts of one package:
// { inflate(data, size) → promise of bytes, end() }.
function startInflateWorker() {
  const worker = startWorkerImporting([LAZY_LIBRARIES.fflate.path, INFLATE_WORKER_PATH]);
  const waiting = new Map();
  let nextId = 0;
  const failAll = (error) => {
    for (const { reject } of waiting.values()) reject(error);
    waiting.clear();
  };
  worker.onmessage = (event) => {
    const { id, data, error } = event.data;
    const request = waiting.get(id);
    waiting.delete(id);
    if (!request) return;
    if (error !== undefined) request.reject(new Error(error));
    else request.resolve(new Uint8Array(data));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failAll(new Error('the inflater could not be started'));
  };
  return {
    inflate(data, size) {
      const id = nextId++;
      const copy = data.slice().buffer;
      worker.postMessage({ id, data: copy, size }, [copy]);
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    },
    end() {
      worker.terminate();
      failAll(new Error('the inflater was ended'));
    },
  };
}

// One grid tab per worksheet, named "book — Sheet". `pause(fraction)` and `isCancelled()` are
// those of the open (see opening.js).
async function readWorkbookFile(file, bytes, pause, isCancelled) {
  checkPackageBytes(bytes, WORKBOOK_KIND);
  const [fflate, formats] = await Promise.all([loadLibrary('fflate'), loadLibrary('numfmt')]);
  const inflater = startInflateWorker();
  let sheets;
  try {
    sheets = await readWorkbook(bytes, {
      unzip: fflate.unzipSync,
      inflate: inflater.inflate,
      formats,
      pause: (fraction) => pause(fraction / 2),
      isCancelled,
    });
  } finally {
    inflater.end();
  }
  if (!sheets) return null;
  const tabs = [];
  for (const [index, sheet] of sheets.entries()) {
    const share = (fraction) => pause(0.5 + (index + fraction) / sheets.length / 2);
    const content =
      sheet.csv.length >= COMPACT_GRID_MIN_CHARS
        ? await delimitedTextToCompactGrid(sheet.csv, ',', share, isCancelled)
        : delimitedTextToGrid(sheet.csv, ',');
    if (!content) return null;
    tabs.push({ name: nameStem(file.name) + ' — ' + sheet.name, type: 'sheet', content, entryType: 'xlsx' });
  }
  return tabs;
}
