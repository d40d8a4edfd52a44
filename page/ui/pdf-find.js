// Find in PDF tabs, through the find bar: every page's text is searched (read once per document
// from pdf.js, in the order its text layer shows it), the bar counts the matches, and going to a
// match shows its page and marks it in the page's text layer once that is drawn. Matches on the
// drawn pages are marked as in documents.

// The search of the PDF shown: { tab, matches: [{ page, start, end }], total, current }.

import { findMatches } from '../core/text-search.js';
import { registerView } from './views.js';
import { getActiveTab } from './tabs.js';
import { onPdfPageText, pdfShown, showPdfPage } from './pdf-view.js';
import { FIND_MARKED_LIMIT, findElements } from './find-bar.js';

let pdfFindRun = null;

registerView('pdf', {
  finder: { run: () => runPdfFind(), step: (backward) => stepPdfMatch(backward), stop: () => stopPdfFind() },
});
onPdfPageText(() => markPdfFindMatches());

// Each page's text as its text layer holds it: the items' strings, a line break after an item
// that ends a line. Read once per document.
function pdfPageTexts(tab) {
  if (!tab.pdf.pageTexts) {
    tab.pdf.pageTexts = (async () => {
      const texts = [];
      for (let n = 1; n <= tab.pdf.pageCount; n++) {
        const page = await tab.pdf.document.getPage(n);
        const content = await page.getTextContent();
        texts.push(
          content.items.map((item) => (item.str === undefined ? '' : item.str + (item.hasEOL ? '\n' : ''))).join(''),
        );
      }
      return texts;
    })();
    tab.pdf.pageTexts.catch(() => (tab.pdf.pageTexts = null));
  }
  return tab.pdf.pageTexts;
}

function stopPdfFind() {
  pdfFindRun = null;
}

async function runPdfFind() {
  const tab = getActiveTab();
  const query = findElements.query.value;
  const options = { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
  const run = { tab, matches: [], total: 0, current: -1 };
  pdfFindRun = run;
  if (query === '') return showPdfFindCount(run);
  findElements.count.textContent = 'Searching…';
  let texts;
  try {
    texts = await pdfPageTexts(tab);
  } catch {
    if (pdfFindRun === run) findElements.count.textContent = 'The text could not be read';
    return;
  }
  if (pdfFindRun !== run) return;
  for (const [index, text] of texts.entries()) {
    const { matches, total } = findMatches(text, query, options, FIND_MARKED_LIMIT - run.matches.length);
    for (const [start, end] of matches) run.matches.push({ page: index + 1, start, end });
    run.total += total;
  }
  // The first match from the page in view on.
  const next = run.matches.findIndex((match) => match.page >= tab.pdf.current);
  run.current = run.matches.length ? Math.max(next, 0) : -1;
  goToPdfMatch(run);
}

function stepPdfMatch(backward) {
  const run = pdfFindRun;
  if (!run || run.tab !== getActiveTab()) return runPdfFind();
  const count = run.matches.length;
  if (count === 0) return;
  run.current = (run.current + (backward ? count - 1 : 1)) % count;
  goToPdfMatch(run);
}

function showPdfFindCount(run) {
  findElements.count.textContent =
    findElements.query.value === '' ? '' : run.total === 0 ? 'No matches' : `${run.current + 1} of ${run.total}`;
}

// Shows the current match's page; the match is marked, and brought into view, once the page's
// text layer is there (see markPdfFindMatches).
function goToPdfMatch(run) {
  showPdfFindCount(run);
  const match = run.matches[run.current];
  run.revealPending = Boolean(match);
  if (match && pdfShown && pdfShown.tab === run.tab) {
    const page = pdfShown.pages[match.page - 1];
    if (!page.box.classList.contains('drawn')) showPdfPage(pdfShown, match.page);
  }
  markPdfFindMatches();
}

// The ranges of a drawn page's text layer between offsets of its text.
function pdfTextLayerRanges(layer, spans) {
  const nodes = [];
  const starts = [];
  let length = 0;
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      nodes.push(node);
      starts.push(length);
      length += node.data.length;
    } else if (node.localName === 'br') {
      length += 1;
    }
  }
  const point = (offset, atEnd) => {
    let at = nodes.length - 1;
    while (at > 0 && (starts[at] > offset || (atEnd && starts[at] === offset))) at--;
    const node = nodes[at];
    return [node, Math.min(Math.max(offset - starts[at], 0), node.data.length)];
  };
  if (nodes.length === 0) return [];
  return spans.map(([start, end]) => {
    const range = document.createRange();
    range.setStart(...point(start, false));
    range.setEnd(...point(end, true));
    return range;
  });
}

// Marks the matches on the drawn pages, the current one apart; called again as pages are drawn.
function markPdfFindMatches() {
  const run = pdfFindRun;
  if (!run || !pdfShown || pdfShown.tab !== run.tab || !globalThis.CSS || !CSS.highlights) return;
  CSS.highlights.delete('find-match');
  CSS.highlights.delete('find-current');
  const current = run.matches[run.current];
  const all = [];
  let currentRange = null;
  for (const page of pdfShown.pages) {
    const layer = page.box.classList.contains('drawn') && page.box.querySelector('.textLayer');
    if (!layer) continue;
    const onPage = run.matches.filter((match) => match.page === page.number);
    if (onPage.length === 0) continue;
    const ranges = pdfTextLayerRanges(
      layer,
      onPage.map((match) => [match.start, match.end]),
    );
    all.push(...ranges);
    const at = onPage.indexOf(current);
    if (at >= 0) currentRange = ranges[at];
  }
  if (all.length) CSS.highlights.set('find-match', new Highlight(...all));
  if (currentRange) {
    CSS.highlights.set('find-current', new Highlight(currentRange));
    if (run.revealPending) {
      run.revealPending = false;
      const box = currentRange.getBoundingClientRect();
      const view = pdfShown.scroller.getBoundingClientRect();
      if (box.top < view.top || box.bottom > view.bottom) {
        pdfShown.scroller.scrollTop += box.top - view.top - view.height / 3;
      }
    }
  }
}
