// First matching row wins. Readers turn the file's text into a tab; the others make
// their tab from the name and size alone, without reading the bytes. A reader with steps
// takes over for large texts (as pieces of a string, or as UTF-8 bytes): it awaits `pause(fraction done)`
// between steps and gives null once `isCancelled()` is true. A rule's `prepare`, if any, runs as
// the file is chosen, so that what its reader loads comes while the file is read.

import { fileExtension } from '../core/text.js';
import {
  DECODE_STEP_BYTES,
  decodeFileBytes,
  decodeFileBytesInSteps,
  fileBytesAsUtf8InSteps,
  lineLayoutOfBytes,
  lineLayoutOfPieces,
  releasePiece,
} from '../core/text-file.js';
import { binaryFileKind, binaryFileMessage } from '../core/file-kind.js';
import { gridColumnsRefusal, openSizeRefusal } from '../core/size-limits.js';
import {
  COMPACT_GRID_MIN_CHARS,
  arrivedAsUtf8Text,
  delimitedBytesToCompactGrid,
  delimitedReadingNotice,
} from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { gridColumnCount } from '../core/grid-edits.js';
import {
  placeholderHtml,
  preformattedHtml,
  preformattedHtmlInSteps,
  unreadableFileHtml,
} from '../core/document-markup.js';
import { markdownToHtml } from '../core/markdown.js';
import { INVALID_NATIVE_MESSAGE, nativeDocumentToTab } from '../core/native-format.js';
import { UnreadableFileError } from '../core/office-package.js';
import { pageElements, returnTabIdsAbove, tabCounter, tabs } from './state.js';
import { createTab, removeTab } from './tabs.js';
import { askInDialog } from './dialog.js';
import { needsPreparing, prepareLargeDocument, preparedDocuments } from './prepared-documents.js';
import { nodeChars } from './markup-nodes.js';
import { WINDOW_FIRST_CHARS } from './document-window.js';
import { loadMarkdownReader, startWorkerImporting } from './libraries.js';
import { prepareReaderWorker, readPresentationFile, readWordDocumentFile, readWorkbookFile } from './office-files.js';
import { preparePdfLibrary, readPdfFile } from './pdf-view.js';
import { addRecent } from './recent-files.js';
import { holdFontWarmUpWhile, warmUpGridFonts } from './font-warmup.js';

const OPEN_DISPATCH = [
  {
    extensions: ['csv', 'tsv'],
    read: (file, text, ext) => openedGrid(file, delimitedTextToGrid(text, ext === 'tsv' ? '\t' : ',')),
    // Large files are kept as UTF-8 bytes, never as one string (see compact-grid.js); their
    // records are found while the bytes arrive (readArriving, see readFileInWorker), or after the
    // read when the bytes need converting first.
    readUtf8InSteps: async (file, bytes, ext, pause, isCancelled) => {
      const grid = await delimitedBytesToCompactGrid(bytes, delimiterOf(ext), pause, isCancelled);
      return grid && openedGrid(file, grid);
    },
    readArriving: true,
    readArrived: (file, grid) => openedGrid(file, grid),
    prepare: (file) => {
      if (file.size >= COMPACT_GRID_MIN_CHARS) warmUpGridFonts();
    },
  },
  {
    extensions: ['txt', 'json', 'xml'],
    read: (file, text) => ({ type: 'txt', content: preformattedHtml(text), entryType: 'txt' }),
    // A large text comes as the pieces it was decoded in, which its document is made from
    // (textPieces, see prepareOpenedDocuments).
    readInSteps: async (file, pieces, ext, pause, isCancelled) => {
      const content = await preformattedHtmlInSteps(pieces, pause, isCancelled);
      return content && { type: 'txt', content, entryType: 'txt', textPieces: pieces };
    },
  },
  {
    extensions: ['md'],
    // The Markdown itself is kept: saved unedited, the file comes back as it was. The reader is
    // a library loaded by the first Markdown file.
    read: async (file, text) => {
      await loadMarkdownReader().catch(() => {
        throw new UnreadableFileError('The Markdown reader could not be loaded.');
      });
      return { type: 'md', content: markdownToHtml(text), entryType: 'md', source: text };
    },
  },
  { extensions: ['html', 'htm'], read: (file, text) => ({ type: 'doc', content: text, entryType: 'doc' }) },
  { extensions: ['nlx'], read: (file, text) => nativeDocumentToTab(text) },
  // Binary formats take the bytes and may open several tabs (see office-files.js).
  {
    extensions: ['docx'],
    prepare: () => prepareReaderWorker('docx'),
    readBytes: (file, bytes, steps) =>
      readWordDocumentFile(file, bytes, steps.pause, steps.isCancelled, steps.onCancel),
  },
  {
    extensions: ['xlsx'],
    prepare: () => prepareReaderWorker('xlsx'),
    readBytes: (file, bytes, steps) => readWorkbookFile(file, bytes, steps.pause, steps.onCancel),
  },
  { extensions: ['pptx'], readBytes: (file, bytes) => readPresentationFile(file, bytes) },
  {
    extensions: ['pdf'],
    // The viewer's library and worker start loading while the file is read.
    prepare: () => preparePdfLibrary(),
    readBytes: async (file, bytes, steps) => {
      const tab = await readPdfFile(file, bytes, steps.onCancel);
      return tab && [tab];
    },
  },
  {
    extensions: null,
    make: (file, ext) => ({ type: 'doc', content: placeholderHtml(file), entryType: ext }),
  },
];

// Tabs of these types save back into the file they came from, in its own format and name.
const SAVED_IN_OWN_FORMAT = new Set(['csv', 'txt', 'md']);

const delimiterOf = (ext) => (ext === 'tsv' ? '\t' : ',');

function openedGrid(file, grid) {
  const refused = gridColumnsRefusal(file.name, gridColumnCount(grid));
  if (refused) return { refused };
  return { type: 'csv', content: grid, entryType: 'csv', notice: delimitedReadingNotice(grid) };
}

export function findOpenRule(ext) {
  return OPEN_DISPATCH.find((rule) => rule.extensions === null || rule.extensions.includes(ext));
}

// `opened` is null for a file that cannot be opened, or names why in `refused`.
export function openAsTab(file, opened) {
  if (!opened || opened.refused) {
    showOpenRefusal(file, opened ? opened.refused : '');
    return;
  }
  const lastId = tabCounter;
  try {
    if (Array.isArray(opened)) {
      for (const { name, type, content, file: described = null, notice = '', readOnly = false, pdf } of opened) {
        createTab(name, type, content, described, pdf ? { notice, readOnly, pdf } : { notice, readOnly });
      }
    } else {
      createTab(file.name, opened.type, opened.content, describeOpenedFile(file, opened));
    }
  } catch (error) {
    // Content that no view can draw: its tabs go again, with their ids, rather than stay blank.
    for (const made of tabs.filter((tab) => tab.id > lastId)) removeTab(made);
    returnTabIdsAbove(lastId);
    openAsTab(file, { refused: '“' + file.name + '” could not be shown: ' + error.message });
    return;
  }
  performance.mark('nolvi-render-end');
  addRecent(file.name, Array.isArray(opened) ? opened[0].entryType : opened.entryType, file.size);
}

// Why a file was not opened, in the page's own dialog; `reason` is '' for a native document that
// is not one.
function showOpenRefusal(file, reason) {
  askInDialog({
    message: reason || INVALID_NATIVE_MESSAGE,
    detail: reason
      ? 'Nothing was opened or changed.'
      : '“' + file.name + '” cannot be read as a document. Nothing was opened or changed.',
    buttons: [{ label: 'OK', value: 'ok', kind: 'primary', focused: true }],
    cancel: 'ok',
  });
}

// A file its reader could not read opens as a placeholder that says why.
function unreadableFileTab(file, ext, error) {
  const reason = error instanceof UnreadableFileError ? error.message : 'The file could not be read.';
  return [{ name: file.name, type: 'doc', content: unreadableFileHtml(file, reason), entryType: ext, notice: reason }];
}

// What saving needs to know of the file a tab came from: its format (the extension), how its
// bytes were encoded and how its lines end, and a notice about its reading for the user.
function describeOpenedFile(file, opened) {
  const { decoded } = opened;
  if (!decoded || !SAVED_IN_OWN_FORMAT.has(opened.type)) return null;
  const described = {
    format: fileExtension(file.name),
    encoding: decoded.encoding,
    bom: decoded.bom,
    notice: [decoded.notice, opened.notice].filter(Boolean).join(' '),
    ...(decoded.bytes ? lineLayoutOfBytes(decoded.bytes) : lineLayoutOfPieces(decoded.pieces ?? [decoded.text])),
  };
  if (opened.source !== undefined) described.source = opened.source;
  return described;
}

// Reads in progress: { file, progress (0 to 1), shown, cancelled }. Nothing of an open
// exists outside its job until it is done, so a cancelled or failed open leaves no tab, uses no
// tab id and adds no recent entry.
export const openJobs = new Set();
holdFontWarmUpWhile(() => openJobs.size > 0);
// Opens that last longer than this show their progress in the status bar.
const OPEN_PROGRESS_DELAY_MS = 300;

function readChosenFile(file, ext, rule) {
  const job = { file, progress: 0, shown: false, cancelled: false, stops: [] };
  openJobs.add(job);
  rule.prepare?.(file);
  job.timer = setTimeout(() => {
    job.shown = true;
    renderOpenProgress();
  }, OPEN_PROGRESS_DELAY_MS);
  // The read is half of the work where steps follow it.
  const inSteps = (rule.readInSteps || rule.readUtf8InSteps) && file.size >= COMPACT_GRID_MIN_CHARS;
  const readShare = rule.readBytes || (inSteps && !rule.readArriving) ? 0.5 : 1;
  const read =
    inSteps && rule.readArriving
      ? readFileInWorker(job, ext).then((done) => {
          job.arriving = done && done.arrived;
          return done && done.bytes;
        })
      : readFileBytes(job, readShare);
  read.then(
    (bytes) => (bytes ? finishOpen(job, ext, rule, bytes) : endOpenJob(job)),
    (error) => {
      endOpenJob(job);
      if (!job.cancelled) openAsTab(file, { refused: '“' + file.name + '” could not be read: ' + error.message });
    },
  );
}

// Files are read in pieces of this many bytes: the engine hands each one over in a moment,
// where a whole file of tens of megabytes held the page while it was handed over at once.
const READ_STEP_BYTES = 4 * 1024 * 1024;

// A file's bytes (the page decides their encoding, see decodeFileBytes), or null once the open
// is cancelled.
async function readFileBytes(job, readShare) {
  const { file } = job;
  const bytes = new Uint8Array(file.size);
  let length = 0;
  while (length < bytes.length) {
    const piece = new Uint8Array(await file.slice(length, length + READ_STEP_BYTES).arrayBuffer());
    if (job.cancelled) return null;
    // A file cut short since it was chosen ends where its bytes end.
    if (piece.length === 0) break;
    bytes.set(piece, length);
    length += piece.length;
    releasePiece(piece);
    setOpenProgress(job, (readShare * length) / bytes.length);
  }
  return length === bytes.length ? bytes : bytes.subarray(0, length);
}

// A large comma- or tab-separated file is read by a worker, which checks its bytes as UTF-8 and
// finds its records as they arrive (see startArrivingScan), and hands over the bytes and the
// records at the end without a copy, with what the view shows of very long records (see
// longRecordsShown): the page only shows progress meanwhile. The worker asks for the next piece
// of the file before it scans the one it has, so that the engine reads while the worker scans.
// Measured on a loaded machine of two cores, a 390 MB file came at 105-120 MB/s in slices of
// 4 MB, 95-115 MB/s as the file's stream, and more slowly in larger slices or on the page; served
// by the host through its own scheme it came at about 20 MB/s, through the page's main thread.
// Gives { bytes, arrived } (arrived: see arrivedAsUtf8Text, or null), or null once the open is
// cancelled; a worker that fails leaves the read to readFileBytes.
const CSV_READER_WORKER_PATH = 'workers/csv-reader.js';
// How often the worker tells how far it is, and the pieces it reads the file in. Two pieces are
// under way at a time, and what the engine holds for them counts at the open's peak: pieces of
// 4 MB took the peak of a 77 MB file's open from 1.38 to 1.45 times its size over the empty app,
// and read it no faster than pieces of 1 or 2 MB (3 runs each, on a loaded machine).
const ARRIVING_PROGRESS_BYTES = 4 * 1024 * 1024;
const ARRIVING_PIECE_BYTES = 2 * 1024 * 1024;

function readFileInWorker(job, ext) {
  let worker;
  try {
    worker = startWorkerImporting([CSV_READER_WORKER_PATH]);
  } catch {
    return readFileBytes(job, 1).then((bytes) => bytes && { bytes, arrived: null });
  }
  const { file } = job;
  return new Promise((resolve, reject) => {
    const stop = () => {
      worker.terminate();
      resolve(null);
    };
    job.stops.push(stop);
    worker.onerror = () => {
      worker.terminate();
      if (!job.cancelled) readFileBytes(job, 1).then((bytes) => resolve(bytes && { bytes, arrived: null }), reject);
    };
    worker.onmessage = ({ data }) => {
      if (job.cancelled) return;
      if (data.failed !== undefined) {
        worker.onerror();
        return;
      }
      setOpenProgress(job, data.length / file.size);
      if (!data.done) return;
      worker.terminate();
      const bytes = data.length === data.bytes.length ? data.bytes : data.bytes.subarray(0, data.length);
      const scan = data.scan && {
        ...data.scan,
        bytes: bytes.subarray(data.scan.bom),
        delim: delimiterOf(ext),
        starts: data.scan.starts.subarray(0, data.scan.count),
        fieldCounts: data.scan.fieldCounts.subarray(0, data.scan.count),
      };
      resolve({ bytes, arrived: arrivedAsUtf8Text(bytes, scan) });
    };
    worker.postMessage({
      file,
      delim: delimiterOf(ext),
      progressBytes: ARRIVING_PROGRESS_BYTES,
      pieceBytes: ARRIVING_PIECE_BYTES,
    });
  });
}

// Small files go from their read to their tab in one turn, as they always did.
async function finishOpen(job, ext, rule, bytes) {
  performance.mark('nolvi-read-end');
  let opened;
  try {
    opened = await readOpenedBytes(job, ext, rule, bytes);
    if (opened && !job.cancelled) await prepareOpenedDocuments(job, opened);
    performance.mark('nolvi-parse-end');
    if (job.shown && !job.cancelled) {
      // Shows the finished progress before the view is built, which can take a moment.
      setOpenProgress(job, 1);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
  } catch (error) {
    opened = { refused: '“' + job.file.name + '” could not be read: ' + error.message };
  } finally {
    endOpenJob(job);
  }
  if (!job.cancelled) openAsTab(job.file, opened);
}

// Large documents are sanitized and parsed in steps before their tabs are made
// (prepared-documents.js), in the rest of the progress; a text's from its pieces.
async function prepareOpenedDocuments(job, opened) {
  const large = (Array.isArray(opened) ? opened : [opened]).filter((tab) => needsPreparing(tab.content));
  const start = job.progress;
  for (const [index, tab] of large.entries()) {
    const pause = (fraction) => {
      setOpenProgress(job, start + ((1 - start) * (index + fraction)) / large.length);
      return nextOpenStep(job);
    };
    if (!(await prepareLargeDocument(tab.content, pause, () => job.cancelled, tab.textPieces))) return;
    const prepared = preparedDocuments.find((entry) => entry.source === tab.content);
    if (prepared?.nodes && !(await warmFirstLayout(prepared.nodes, pause, () => job.cancelled))) return;
  }
}

// Copies of a prepared document's first blocks are laid out, a few a step, out of sight, before
// its tab is made: the first layout of text in a face not used before loads the face and
// measures its words, which made the frame that first showed a .docx last over 100 ms. The
// editor's own first layout then finds them ready. Resolves to false once cancelled.
const WARMED_LAYOUT_STEP_MS = 8;

async function warmFirstLayout(nodes, pause, isCancelled) {
  const box = document.createElement('div');
  box.className = 'editor-content';
  box.setAttribute('aria-hidden', 'true');
  box.style.cssText = 'position:absolute;left:-100000px;top:0;visibility:hidden;height:auto;overflow:visible';
  let chars = 0;
  let block = nodes.firstChild;
  while (block && chars < WINDOW_FIRST_CHARS) {
    const stepEnd = performance.now() + WARMED_LAYOUT_STEP_MS;
    pageElements.editorArea.append(box);
    while (block && chars < WINDOW_FIRST_CHARS && performance.now() < stepEnd) {
      const copy = block.cloneNode(true);
      // Images are no part of it, and a copy would load them.
      if (copy.nodeType === Node.ELEMENT_NODE) for (const image of copy.querySelectorAll('img')) image.remove();
      box.append(copy);
      void box.offsetHeight;
      chars += nodeChars(block);
      block = block.nextSibling;
    }
    // Nothing else sees the box: it leaves within the step it came in.
    box.remove();
    box.replaceChildren();
    await pause(1);
    if (isCancelled()) return false;
  }
  return true;
}

// Steps of an open take tens of milliseconds each; awaited with a bare timeout, two or three of
// them ran between two frames. The next step waits for a frame once this long has passed since
// the last one it waited for, and goes on after OPEN_FRAME_WAIT_MS when no frame comes (a window
// that is not drawn draws none).
const OPEN_STEPS_PER_FRAME_MS = 30;
const OPEN_FRAME_WAIT_MS = 100;

function nextOpenStep(job) {
  const now = performance.now();
  job.frameAt ??= now;
  if (now - job.frameAt < OPEN_STEPS_PER_FRAME_MS || document.visibilityState === 'hidden')
    return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const go = () => {
      clearTimeout(timer);
      job.frameAt = performance.now();
      setTimeout(resolve, 0);
    };
    const timer = setTimeout(go, OPEN_FRAME_WAIT_MS);
    requestAnimationFrame(go);
  });
}

// What a reader makes of a file's bytes (see openAsTab). Readers of text take it once the bytes
// are known to be text; readers of binary formats check the bytes themselves, and a file they
// cannot read opens as a placeholder that says why.
async function readOpenedBytes(job, ext, rule, bytes) {
  const nextTurn = () => nextOpenStep(job);
  const isCancelled = () => job.cancelled;
  if (rule.readBytes) {
    const start = job.progress;
    const pause = (fraction) => {
      setOpenProgress(job, start + (1 - start) * fraction);
      return nextTurn();
    };
    const onCancel = (stop) => job.stops.push(stop);
    const opened = await rule.readBytes(job.file, bytes, { pause, isCancelled, onCancel }).catch((error) => {
      if (!(error instanceof UnreadableFileError)) console.error(error);
      return job.cancelled ? null : unreadableFileTab(job.file, ext, error);
    });
    if (!opened) job.cancelled = true;
    return opened;
  }
  if (job.arriving) {
    const opened = rule.readArrived(job.file, job.arriving.grid);
    opened.decoded = job.arriving.decoded;
    return opened;
  }
  const kind = binaryFileKind(bytes);
  if (kind) return { refused: binaryFileMessage(job.file.name, job.file.size, kind) };
  const start = job.progress;
  const share = (from, to) => (fraction) => {
    setOpenProgress(job, start + (1 - start) * (from + (to - from) * fraction));
    return nextTurn();
  };
  if (rule.readUtf8InSteps && bytes.length >= COMPACT_GRID_MIN_CHARS) {
    const utf8 = await fileBytesAsUtf8InSteps(bytes, share(0, 0.4), isCancelled);
    const opened = utf8 && (await rule.readUtf8InSteps(job.file, utf8.bytes, ext, share(0.4, 1), isCancelled));
    if (opened) opened.decoded = utf8;
    return opened;
  }
  // A reader in steps takes the text in the pieces it was decoded in.
  const inSteps = rule.readInSteps && bytes.length >= COMPACT_GRID_MIN_CHARS;
  const decoded =
    bytes.length > DECODE_STEP_BYTES
      ? await decodeFileBytesInSteps(bytes, nextTurn, isCancelled, inSteps)
      : decodeFileBytes(bytes);
  if (!decoded) return null;
  const text = decoded.text;
  let opened;
  if (inSteps) {
    opened = await rule.readInSteps(job.file, decoded.pieces ?? [text], ext, share(0, 1), isCancelled);
  } else {
    // A reader may wait for its library (Markdown's loads on first use).
    opened = await Promise.resolve(rule.read(job.file, text, ext)).catch((error) =>
      unreadableFileTab(job.file, ext, error),
    );
  }
  if (opened && !Array.isArray(opened)) opened.decoded = decoded;
  return opened;
}

function setOpenProgress(job, progress) {
  job.progress = progress;
  if (job.shown) renderOpenProgress();
}

function endOpenJob(job) {
  clearTimeout(job.timer);
  if (openJobs.delete(job)) renderOpenProgress();
}

// Shows the oldest open whose progress is due, and how many more are under way.
function renderOpenProgress() {
  const job = Array.from(openJobs).find((candidate) => candidate.shown);
  pageElements.openProgress.classList.toggle('hidden', !job);
  if (job) {
    const more = openJobs.size > 1 ? ' (+' + (openJobs.size - 1) + ')' : '';
    pageElements.openProgressText.textContent =
      'Opening ' + job.file.name + '… ' + Math.floor(job.progress * 100) + '%' + more;
  }
}

// The status bar's Cancel and the Escape key: every open in progress stops without a trace.
export function cancelOpens() {
  for (const job of openJobs) {
    job.cancelled = true;
    for (const stop of job.stops) stop();
    endOpenJob(job);
  }
}

function openChosenFile(input) {
  performance.mark('nolvi-open-start');
  const file = input.files && input.files[0];
  if (!file) return;
  const ext = fileExtension(file.name);
  const rule = findOpenRule(ext);
  const readsBytes = rule.read || rule.readBytes;
  const tooLarge = readsBytes && openSizeRefusal(file.name, ext, file.size);
  if (tooLarge) {
    // Told once the chooser's change has been handled, as a refusal after reading would be.
    setTimeout(() => openAsTab(file, { refused: tooLarge }), 0);
  } else if (readsBytes) {
    readChosenFile(file, ext, rule);
  } else {
    openAsTab(file, rule.make(file, ext));
  }
  input.value = '';
}

export function openFile() {
  const input = document.getElementById('fileInput');
  input.onchange = () => openChosenFile(input);
  input.click();
}
