// PDF tabs: pages drawn by pdf.js as they come near the view and released once far from it, a text
// layer over each drawn page so that its text can be selected and copied, the page in view as
// "n of m" in the status bar, and zoom (fit width, fit page, steps). Documents are read-only.
// pdf.js runs with document scripting and eval off and without any address to fetch from: the
// bytes are given to it, and fonts it lacks are drawn with the system's.

import { UnreadableFileError } from '../core/office-package.js';
import { registerView } from './views.js';
import { activeTabAsItIs, getActiveTab } from './tabs.js';
import { updateStatus } from './status-bar.js';
import { pageDialog } from './dialog.js';
import { PDF_WORKER_PATH, loadLibrary, pageFileAddress } from './libraries.js';

const PDF_KIND = 'a PDF';
const PDF_ZOOM_STEPS = [0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4];
// Space around pages, in CSS pixels (see .pdf-pages in editor.css).
const PDF_PAGE_GAP = 12;
// Pages within this distance of the view are drawn; beyond three times it they are released.
const PDF_DRAW_MARGIN = '100%';
const PDF_KEEP_SCREENS = 3;

let pdfWorkerReady = null;
// The PDF tab on screen: { tab, scroller, pages: [{ box, drawn, task }], observer }.
export let pdfShown = null;
// Called as each drawn page gets its text layer: the find bar marks matches on it (the finder
// sits above this file and registers here).
let pageTextListener = () => {};

export function onPdfPageText(listener) {
  pageTextListener = listener;
}

// Starts loading the library and its worker, for a PDF about to be read; a failure shows when
// the PDF is read.
export function preparePdfLibrary() {
  pdfLibrary().catch(() => {});
}

// The library and its worker load at the same time: each is a large module to read.
export async function pdfLibrary() {
  if (!pdfWorkerReady) pdfWorkerReady = startPdfWorker();
  const [pdfjs, worker] = await Promise.all([loadLibrary('pdfjs'), pdfWorkerReady]);
  pdfjs.GlobalWorkerOptions.workerPort = worker;
  return pdfjs;
}

// Workers may only start from blob: addresses; this one imports pdf.js's worker from the page
// (dynamically: the engine refuses a static import of the page's scheme from a blob: worker).
// Messages that come before the import has set up the worker's listener would be lost, so pdf.js
// gets the worker once it says it is ready.
function startPdfWorker() {
  const source = 'import(' + JSON.stringify(pageFileAddress(PDF_WORKER_PATH)) + ');';
  const address = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const worker = new Worker(address, { type: 'module' });
  return new Promise((resolve, reject) => {
    worker.onmessage = () => {
      worker.onmessage = null;
      worker.onerror = null;
      URL.revokeObjectURL(address);
      resolve(worker);
    };
    worker.onerror = () => {
      worker.terminate();
      pdfWorkerReady = null;
      reject(new UnreadableFileError('The PDF reader could not be started.'));
    };
  });
}

function checkPdfBytes(bytes) {
  if (bytes.length === 0) throw new UnreadableFileError('The file is empty.');
  const head = new TextDecoder('latin1').decode(bytes.subarray(0, 1024));
  if (!head.includes('%PDF-'))
    throw new UnreadableFileError('The file is not ' + PDF_KIND + ': its content is of another kind.');
}

// Resolves to the tab's description, or null when cancelled. `onCancel(stop)` registers what
// stops the read.
export async function readPdfFile(file, bytes, onCancel) {
  checkPdfBytes(bytes);
  const pdfjs = await pdfLibrary();
  const task = pdfjs.getDocument({
    data: bytes,
    isEvalSupported: false,
    enableXfa: false,
    useSystemFonts: true,
    useWorkerFetch: false,
    stopAtErrors: false,
  });
  onCancel(() => task.destroy());
  let document;
  try {
    document = await task.promise;
  } catch (error) {
    if (error && error.name === 'PasswordException') {
      throw new UnreadableFileError('The PDF is password-protected.');
    }
    if (task.destroyed) return null;
    throw new UnreadableFileError('The file is damaged or incomplete: it cannot be read as ' + PDF_KIND + '.');
  }
  const first = await document.getPage(1);
  const size = first.getViewport({ scale: 1 });
  return {
    name: file.name,
    type: 'pdf',
    content: '',
    entryType: 'pdf',
    pdf: {
      document,
      pageCount: document.numPages,
      pageSize: { width: size.width, height: size.height },
      zoom: 'width',
      scale: 1,
      current: 1,
    },
  };
}

registerView('pdf', {
  show: (area, tab) => renderPdfView(area, tab),
  hide: () => stopPdfView(),
  statusInsteadOfWords: (tab) => pdfPageStatus(tab),
  exportedText: (tab) => pdfText(tab),
  // Asked on every search, so the pending edit of a document is not stored for it.
  isShown() {
    const tab = activeTabAsItIs();
    return Boolean(tab && tab.pdf && pdfShown && pdfShown.tab === tab);
  },
});

function renderPdfView(area, tab) {
  stopPdfView();
  const viewer = document.createElement('div');
  viewer.className = 'pdf-viewer';
  const tools = pdfZoomTools(tab);
  const scroller = document.createElement('div');
  scroller.className = 'pdf-scroller';
  scroller.tabIndex = 0;
  scroller.setAttribute('aria-label', tab.name);
  const pagesBox = document.createElement('div');
  pagesBox.className = 'pdf-pages';
  scroller.append(pagesBox);
  viewer.append(tools, scroller);
  area.replaceChildren(viewer);
  const shown = { tab, scroller, pagesBox, pages: [], observer: null };
  pdfShown = shown;
  layOutPdfPages(shown);
  drawPdfPagesInView(shown);
  scroller.addEventListener('scroll', () => notePdfPageInView(shown), { passive: true });
  // The first layout may come before the area has its size; laid out again only if that changed
  // the scale, since laying out again throws away the pages being drawn.
  requestAnimationFrame(() => {
    if (pdfShown !== shown || tab.pdf.zoom === 'step') return;
    if (Math.abs(fittedPdfScale(shown) - tab.pdf.scale) > 0.001) layOutPdfPages(shown);
  });
}

function stopPdfView() {
  if (!pdfShown) return;
  pdfShown.observer?.disconnect();
  for (const page of pdfShown.pages) releasePdfPage(page);
  pdfShown = null;
}

function pdfZoomTools(tab) {
  const tools = document.createElement('div');
  tools.className = 'pdf-tools';
  tools.setAttribute('role', 'toolbar');
  tools.setAttribute('aria-label', 'Zoom');
  const button = (label, title, zoom) => {
    const el = document.createElement('button');
    el.type = 'button';
    el.textContent = label;
    el.title = title;
    el.onclick = () => zoomPdf(tab, zoom);
    return el;
  };
  const level = document.createElement('span');
  level.className = 'pdf-zoom-level';
  tools.append(
    button('−', 'Zoom out', 'out'),
    level,
    button('+', 'Zoom in', 'in'),
    button('Fit Width', 'Fit the page width', 'width'),
    button('Fit Page', 'Fit the whole page', 'page'),
  );
  return tools;
}

// `zoom`: 'width', 'page', 'in', 'out' or a scale.
export function zoomPdf(tab, zoom) {
  const pdf = tab.pdf;
  if (zoom === 'in' || zoom === 'out') {
    const scale = pdf.scale;
    const steps =
      zoom === 'in' ? PDF_ZOOM_STEPS.filter((s) => s > scale + 0.001) : PDF_ZOOM_STEPS.filter((s) => s < scale - 0.001);
    pdf.scale = steps.length ? (zoom === 'in' ? steps[0] : steps[steps.length - 1]) : scale;
    pdf.zoom = 'step';
  } else if (typeof zoom === 'number') {
    pdf.scale = zoom;
    pdf.zoom = 'step';
  } else {
    pdf.zoom = zoom;
  }
  if (pdfShown && pdfShown.tab === tab) {
    const current = pdf.current;
    layOutPdfPages(pdfShown);
    showPdfPage(pdfShown, current);
  }
}

function fittedPdfScale(shown) {
  const { pdf } = shown.tab;
  if (pdf.zoom === 'step') return pdf.scale;
  const width = Math.max(100, shown.scroller.clientWidth - 2 * PDF_PAGE_GAP);
  const height = Math.max(100, shown.scroller.clientHeight - 2 * PDF_PAGE_GAP);
  const byWidth = width / pdf.pageSize.width;
  return pdf.zoom === 'page' ? Math.min(byWidth, height / pdf.pageSize.height) : byWidth;
}

// Boxes for every page at the current scale, sized as the first page (pages of another size get
// their own size once drawn); nothing is drawn until a box comes near the view.
function layOutPdfPages(shown) {
  const { pdf } = shown.tab;
  pdf.scale = fittedPdfScale(shown);
  shown.observer?.disconnect();
  for (const page of shown.pages) releasePdfPage(page);
  const width = Math.floor(pdf.pageSize.width * pdf.scale);
  const height = Math.floor(pdf.pageSize.height * pdf.scale);
  shown.pages = [];
  const boxes = [];
  for (let n = 1; n <= pdf.pageCount; n++) {
    const box = document.createElement('div');
    box.className = 'pdf-page';
    box.style.width = width + 'px';
    box.style.height = height + 'px';
    box.dataset.page = String(n);
    boxes.push(box);
    shown.pages.push({ number: n, box, drawn: false, task: null, textLayer: null });
  }
  shown.pagesBox.replaceChildren(...boxes);
  const level = shown.scroller.parentElement.querySelector('.pdf-zoom-level');
  if (level) level.textContent = Math.round(pdf.scale * 100) + '%';
  shown.observer = new IntersectionObserver((entries) => pdfPagesNear(shown, entries), {
    root: shown.scroller,
    rootMargin: PDF_DRAW_MARGIN + ' 0px',
  });
  for (const box of boxes) shown.observer.observe(box);
}

// The pages in view are drawn at once rather than when the observer first reports, a frame later;
// each is drawn once either way.
function drawPdfPagesInView(shown) {
  const top = shown.scroller.scrollTop;
  const bottom = top + shown.scroller.clientHeight;
  for (const page of shown.pages) {
    const at = page.box.offsetTop;
    if (at > bottom) break;
    if (at + page.box.offsetHeight >= top) drawPdfPage(shown, page);
  }
}

function pdfPagesNear(shown, entries) {
  if (pdfShown !== shown) return;
  for (const entry of entries) {
    const page = shown.pages[Number(entry.target.dataset.page) - 1];
    if (entry.isIntersecting) drawPdfPage(shown, page);
  }
  // Pages far from the view give their canvas back.
  const view = shown.scroller.clientHeight * PDF_KEEP_SCREENS;
  const top = shown.scroller.scrollTop;
  for (const page of shown.pages) {
    if (!page.drawn) continue;
    const at = page.box.offsetTop;
    if (at + page.box.offsetHeight < top - view || at > top + shown.scroller.clientHeight + view) releasePdfPage(page);
  }
}

// Pages waiting to be drawn: { shown, page }. They are drawn one at a time, those in view first:
// drawn side by side, the pages near the view (each several megapixels at full width) held back
// the one in view for seconds.
const pdfDrawQueue = [];
let pdfDrawing = false;
const PDF_DRAW_WAIT_MS = 5000;

function drawPdfPage(shown, page) {
  if (page.drawn) return;
  page.drawn = true;
  pdfDrawQueue.push({ shown, page });
  if (!pdfDrawing) drawQueuedPdfPages();
}

async function drawQueuedPdfPages() {
  pdfDrawing = true;
  while (pdfDrawQueue.length) {
    const inView = pdfDrawQueue.findIndex(({ shown, page }) => pdfShown === shown && isPdfPageInView(shown, page));
    const [{ shown, page }] = pdfDrawQueue.splice(Math.max(0, inView), 1);
    // A page released while it waited, or drawn again since, is left as it is.
    if (page.drawn && !page.task && pdfShown === shown) {
      // A page that takes very long is left to finish beside the next.
      await Promise.race([renderPdfPage(shown, page), new Promise((resolve) => setTimeout(resolve, PDF_DRAW_WAIT_MS))]);
    }
  }
  pdfDrawing = false;
}

function isPdfPageInView(shown, page) {
  const top = page.box.offsetTop - shown.scroller.scrollTop;
  return top < shown.scroller.clientHeight && top + page.box.offsetHeight > 0;
}

// Resolves once the page's canvas is drawn (or it could not be); its text layer may come after.
async function renderPdfPage(shown, page) {
  const { pdf } = shown.tab;
  const pdfjs = await loadLibrary('pdfjs');
  const pdfPage = await pdf.document.getPage(page.number);
  if (!page.drawn || pdfShown !== shown) return;
  const viewport = pdfPage.getViewport({ scale: pdf.scale });
  const ratio = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width * ratio);
  canvas.height = Math.floor(viewport.height * ratio);
  canvas.style.width = Math.floor(viewport.width) + 'px';
  canvas.style.height = Math.floor(viewport.height) + 'px';
  page.box.style.width = canvas.style.width;
  page.box.style.height = canvas.style.height;
  page.box.style.setProperty('--total-scale-factor', String(pdf.scale));
  const textLayer = document.createElement('div');
  textLayer.className = 'textLayer';
  // The canvas goes in once drawn: in the page while pdf.js draws, each pause between its slices
  // of drawing painted the canvas again, and a page at full width took seconds to show.
  page.box.replaceChildren(textLayer);
  page.task = pdfPage.render({
    canvas,
    viewport,
    transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
  });
  page.textLayer = new pdfjs.TextLayer({
    textContentSource: pdfPage.streamTextContent(),
    container: textLayer,
    viewport,
  });
  // The page shows once its canvas is drawn; its text layer, which is transparent, may come after.
  const text = page.textLayer.render();
  text.catch(() => {});
  try {
    await page.task.promise;
    page.box.prepend(canvas);
    page.box.classList.add('drawn');
    // Matches are marked on drawn pages that have their text.
    text.then(
      () => pageTextListener(),
      () => {},
    );
  } catch {
    // Cancelled because the page was released, or a page pdf.js cannot draw: its box stays.
  }
}

function releasePdfPage(page) {
  if (!page.drawn) return;
  page.drawn = false;
  page.task?.cancel();
  page.textLayer?.cancel();
  page.task = null;
  page.textLayer = null;
  for (const canvas of page.box.querySelectorAll('canvas')) {
    canvas.width = 0;
    canvas.height = 0;
  }
  page.box.replaceChildren();
  page.box.classList.remove('drawn');
}

// The page under the middle of the view, found by halving: run on every scroll event, it reads
// the places of a few pages rather than of every page.
function notePdfPageInView(shown) {
  const middle = shown.scroller.scrollTop + shown.scroller.clientHeight / 2;
  let low = 0;
  let high = shown.pages.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (shown.pages[mid].box.offsetTop <= middle) low = mid;
    else high = mid - 1;
  }
  const current = shown.pages.length ? shown.pages[low].number : 1;
  if (current !== shown.tab.pdf.current) {
    shown.tab.pdf.current = current;
    updateStatus(shown.tab);
  }
}

export function showPdfPage(shown, number) {
  const page = shown.pages[Math.min(Math.max(number, 1), shown.pages.length) - 1];
  if (page) shown.scroller.scrollTop = page.box.offsetTop - PDF_PAGE_GAP;
}

function pdfPageStatus(tab) {
  return 'Page ' + tab.pdf.current + ' of ' + tab.pdf.pageCount;
}

// The text of every page, a blank line between pages, for exporting.
async function pdfText(tab) {
  const pages = [];
  for (let n = 1; n <= tab.pdf.pageCount; n++) {
    const page = await tab.pdf.document.getPage(n);
    const content = await page.getTextContent();
    pages.push(content.items.map((item) => item.str + (item.hasEOL ? '\n' : '')).join(''));
  }
  return pages.join('\n\n');
}

// The zoom keys (Ctrl+=, Ctrl++, Ctrl+-, Ctrl+0, on the keypad too) zoom the PDF shown instead of
// the whole page: the host offers each key to the page before its View menu takes it.
const PDF_ZOOM_KEYS = { '=': 'in', '+': 'in', '-': 'out', 0: 'width' };

document.addEventListener('keydown', (event) => {
  const zoom = PDF_ZOOM_KEYS[event.key];
  if (!zoom || !(event.ctrlKey || event.metaKey) || event.altKey || pageDialog) return;
  const tab = getActiveTab();
  if (!pdfShown || !tab || pdfShown.tab !== tab) return;
  event.preventDefault();
  zoomPdf(tab, zoom);
});

// TEMPORARY, for the test bridge of app.js: lets a test replace pdfLibrary.
export function replacePdfLibraryForTests(value) {
  // eslint-disable-next-line no-func-assign
  pdfLibrary = value;
}
