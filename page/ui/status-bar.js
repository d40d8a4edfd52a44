let wordCountTimer = null;
let wordsShownFor = null;
const WORD_COUNT_DELAY_MS = 50;

function updateStatus(tab) {
  const { statusFile, statusModified, statusWords, statusType } = pageElements;
  statusFile.textContent = tab ? tab.name : 'No file open';
  statusModified.textContent = tab && tab.modified ? '(modified)' : '';
  statusType.textContent = tab ? String(tab.type).toUpperCase() : '—';
  clearTimeout(wordCountTimer);
  const text = tab && typeof tab.content === 'string' ? tab.content : null;
  if (text !== null && text.length >= LARGE_DOCUMENT_CHARS) {
    // Counting a large document takes a while: it is done once the page has been drawn. The
    // field keeps this tab's last count until then, and shows nothing for another tab's.
    if (wordsShownFor !== tab) statusWords.textContent = '';
    wordCountTimer = setTimeout(() => {
      statusWords.textContent = countWords(text) + ' words';
      wordsShownFor = tab;
    }, WORD_COUNT_DELAY_MS);
    return;
  }
  statusWords.textContent = text !== null ? countWords(text) + ' words' : '';
  wordsShownFor = tab;
}

// Words of an HTML fragment. Elements add no separator, so <p>one</p><p>two</p> is one word.
function countWords(html) {
  return countWordsInText(htmlToPlainText(html));
}
