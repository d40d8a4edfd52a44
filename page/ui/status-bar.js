import { documentText } from '../core/document-text.js';
import { countWordsInText } from '../core/word-count.js';
import { onTabEvent } from './tab-events.js';
import { viewOf } from './views.js';
import { pageElements } from './state.js';
import { LARGE_DOCUMENT_CHARS } from '../core/size-limits.js';

let wordCountTimer = null;
let wordsShownFor = null;
const WORD_COUNT_DELAY_MS = 50;

export function updateStatus(tab) {
  const { statusFile, statusModified, statusNotice, statusWords, statusType } = pageElements;
  statusFile.textContent = tab ? tab.name : 'No file open';
  statusModified.textContent = tab && tab.modified ? '(modified)' : '';
  statusNotice.textContent = tab ? tab.notice : '';
  statusType.textContent = tab ? String(tab.type).toUpperCase() : '—';
  clearTimeout(wordCountTimer);
  const view = viewOf(tab);
  const shownInstead = view?.statusInsteadOfWords?.(tab);
  if (typeof shownInstead === 'string') {
    statusWords.textContent = shownInstead;
    wordsShownFor = null;
    return;
  }
  // A view may count its tab's words itself (a large document, in parts, as typing pauses):
  // it shows the count with showWordCount.
  if (view?.countWordsLater) {
    if (view.countWordsLater(tab)) {
      if (wordsShownFor !== tab) statusWords.textContent = '';
      return;
    }
  }
  const text = tab && typeof tab.content === 'string' ? tab.content : null;
  if (text !== null && text.length >= LARGE_DOCUMENT_CHARS) {
    // Counting a large document takes a while: it is done once the page has been drawn. The
    // field keeps this tab's last count until then, and shows nothing for another tab's.
    if (wordsShownFor !== tab) statusWords.textContent = '';
    wordCountTimer = setTimeout(() => showWordCount(tab, countWords(text)), WORD_COUNT_DELAY_MS);
    return;
  }
  if (text !== null) showWordCount(tab, countWords(text));
  else {
    statusWords.textContent = '';
    wordsShownFor = tab;
  }
}

onTabEvent('shown', updateStatus);

export function showWordCount(tab, words) {
  pageElements.statusWords.textContent = words + ' words';
  wordsShownFor = tab;
}

// Words of an HTML fragment, as the text reads on screen: blocks and line breaks separate words.
export function countWords(html) {
  return countWordsInText(markupText(html));
}

// The text of markup as documentText reads it; a template's content is inert: parsing it runs
// no script and loads no image.
export function markupText(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return documentText(template.content);
}
