// The find bar (Ctrl+F; with a replace row, Ctrl+H): the matches around the current one are marked
// with a highlight, the current one is scrolled into view, and the bar counts all ("3 of 17").
// F3 and Enter go to the next match, Shift with either to the one before; Escape closes the bar.
// Replace changes the current match and Replace All every one, each as one step of the editor's
// undo. Documents are searched in the text shown; a block boundary separates words. Grids are
// searched cell by cell (grid-find.js), PDFs page by page (pdf-find.js).

// At most this many matches are found as places to go to; all are counted.
const FIND_MARKED_LIMIT = 10000;
// The web view's painting costs about a millisecond a mark in a large document (10,000 marks
// took seconds a frame): the matches around the current one are marked, this many each side.
const FIND_MARKED_AROUND = 60;
// The matches marked: [from, to) of findState.ranges.
let findMarked = null;

const findElements = {
  bar: document.getElementById('findBar'),
  query: document.getElementById('findQuery'),
  count: document.getElementById('findCount'),
  matchCase: document.getElementById('findMatchCase'),
  wholeWord: document.getElementById('findWholeWord'),
  replaceRow: document.getElementById('replaceRow'),
  replacement: document.getElementById('replaceText'),
};

// The matches found: { ranges, total, current (index into ranges) }.
let findState = { ranges: [], total: 0, current: -1 };

function openFindBar(withReplace) {
  findElements.bar.classList.remove('hidden');
  findElements.replaceRow.classList.toggle('hidden', !withReplace);
  const selected = String(window.getSelection());
  if (selected && !selected.includes('\n')) findElements.query.value = selected;
  findElements.query.focus();
  findElements.query.select();
  runFind(true);
}

function closeFindBar() {
  findElements.bar.classList.add('hidden');
  clearFindMarks();
  stopGridFind();
  stopPdfFind();
  if (gridIsShown()) shownGrid.container.focus({ preventScroll: true });
  else if (liveEditor && liveEditor.isConnected) liveEditor.focus();
}

function clearFindMarks() {
  findState = { ranges: [], total: 0, current: -1 };
  findMarked = null;
  if (globalThis.CSS && CSS.highlights) {
    CSS.highlights.delete('find-match');
    CSS.highlights.delete('find-current');
  }
}

// The text nodes of the editor in order, as one text with a line break between blocks, and
// where each node's text starts in it. A large document's blocks held out of the editor are read
// from their holders, in the document's order.
function editorTextMap(editor) {
  const nodes = [];
  const starts = [];
  let text = '';
  let lastBlock = null;
  const [before, after] = windowHolders(editor);
  const roots = [before, editor, after, ...heldBlockHolders(editor)].filter(Boolean);
  for (const root of roots) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const block = node.parentElement.closest('p, div, li, pre, h1, h2, h3, h4, h5, h6, td, th, blockquote');
      if (text !== '' && block !== lastBlock) text += '\n';
      lastBlock = block;
      nodes.push(node);
      starts.push(text.length);
      text += node.data;
    }
  }
  return { nodes, starts, text };
}

// The node and offset of a position of the mapped text.
function mappedPoint(map, position, atEnd) {
  let low = 0;
  let high = map.nodes.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (map.starts[middle] < position || (!atEnd && map.starts[middle] === position)) low = middle;
    else high = middle - 1;
  }
  return [map.nodes[low], position - map.starts[low]];
}

// A live range of a match, or an exception if the document has changed under it.
function liveRange(match) {
  const range = document.createRange();
  range.setStart(match.startContainer, match.startOffset);
  range.setEnd(match.endContainer, match.endOffset);
  return range;
}

// Finds the matches again; `keepIndex` keeps the current match by its place in the order.
// `refound` says the current match's blocks were just shown.
function runFind(fromSelection, keepIndex = -1, refound = false) {
  clearFindMarks();
  if (gridIsShown()) return runGridFind();
  stopGridFind();
  if (pdfIsShown()) return runPdfFind();
  stopPdfFind();
  const query = findElements.query.value;
  if (!liveEditor || !liveEditor.isConnected || query === '') return showFindCount();
  const map = editorTextMap(liveEditor);
  const options = { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
  const { matches, total } = findMatches(map.text, query, options, FIND_MARKED_LIMIT);
  // Static ranges: the engine updates every live range on each change of the document, and
  // thousands of them made moving a large document's blocks take minutes.
  const ranges = matches.map(([start, end]) => {
    const [startContainer, startOffset] = mappedPoint(map, start, false);
    const [endContainer, endOffset] = mappedPoint(map, end, true);
    return new StaticRange({ startContainer, startOffset, endContainer, endOffset });
  });
  let current = ranges.length ? 0 : -1;
  const selection = window.getSelection();
  if (fromSelection && ranges.length && selection.rangeCount && liveEditor.contains(selection.anchorNode)) {
    const caret = selection.getRangeAt(0);
    // Blocks held before the editor's come before the caret, those held after it after it.
    const [before] = windowHolders(liveEditor);
    const next = ranges.findIndex((range) =>
      liveEditor.contains(range.startContainer)
        ? caret.comparePoint(range.startContainer, range.startOffset) >= 0
        : !(before && before.contains(range.startContainer)),
    );
    current = next < 0 ? 0 : next;
  }
  if (keepIndex >= 0) current = Math.min(keepIndex, ranges.length - 1);
  findState = { ranges, total, current };
  showCurrentMatch(refound);
}

function showFindCount() {
  const { total, current } = findState;
  findElements.count.textContent =
    findElements.query.value === '' ? '' : total === 0 ? 'No matches' : `${current + 1} of ${total}`;
}

function showCurrentMatch(again = false) {
  const range = findState.ranges[findState.current];
  // A match in a block not shown yet: the blocks up to it are shown first, and the matches are
  // found again, in the same order.
  if (range && !again && (range.collapsed || !liveEditor.contains(range.startContainer))) {
    if (!range.collapsed) {
      showHeldBlocksThrough(liveEditor, range.startContainer);
      bringWindowTo(liveEditor, range.startContainer);
    }
    return runFind(false, findState.current, !range.collapsed);
  }
  if (globalThis.CSS && CSS.highlights) {
    markMatchesAround(findState.current);
    if (range) CSS.highlights.set('find-current', new Highlight(range));
    else CSS.highlights.delete('find-current');
  }
  if (range) {
    const box = liveRange(range).getBoundingClientRect();
    const area = liveEditor.getBoundingClientRect();
    if (box.top < area.top || box.bottom > area.bottom) {
      liveEditor.scrollTop += box.top - area.top - area.height / 3;
    }
  }
  showFindCount();
}

// Marks the matches around the current one, again once the current one nears an edge of them.
function markMatchesAround(current) {
  if (current < 0) return;
  const count = findState.ranges.length;
  const margin = FIND_MARKED_AROUND / 2;
  if (
    findMarked &&
    (findMarked[0] === 0 || current - findMarked[0] >= margin) &&
    (findMarked[1] === count || findMarked[1] - current > margin)
  )
    return;
  findMarked = [Math.max(0, current - FIND_MARKED_AROUND), Math.min(count, current + FIND_MARKED_AROUND + 1)];
  CSS.highlights.set('find-match', new Highlight(...findState.ranges.slice(...findMarked)));
}

function stepMatch(backward) {
  if (gridIsShown()) return stepGridMatch(backward);
  if (pdfIsShown()) return stepPdfMatch(backward);
  const count = findState.ranges.length;
  if (count === 0) return runFind(false);
  findState.current = (findState.current + (backward ? count - 1 : 1)) % count;
  showCurrentMatch();
}

// The current match gives way to the replacement, as one step of the editor's undo.
function replaceCurrentMatch() {
  if (gridIsShown()) return replaceGridMatch();
  const range = findState.ranges[findState.current];
  if (!range || !liveEditor) return;
  liveEditor.focus();
  const selection = window.getSelection();
  selection.removeAllRanges();
  try {
    selection.addRange(liveRange(range));
  } catch {
    // An edit since the matches were found changed the match's text: find them again.
    return runFind(false, findState.current);
  }
  document.execCommand('insertText', false, findElements.replacement.value);
  runFind(false, findState.current);
  findElements.replacement.focus();
}

// Every match replaced in one editing step: the editor's content is replaced by a copy of
// itself with the matches replaced, so one undo brings all of them back.
function replaceAllMatches() {
  if (gridIsShown()) return replaceAllGridMatches();
  if (!liveEditor || findState.total === 0) return;
  if (heldBlocks.has(liveEditor)) releaseHeldBlocks(liveEditor);
  bringWholeDocumentIn(liveEditor);
  const query = findElements.query.value;
  const options = { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
  const copy = liveEditor.cloneNode(true);
  const walker = document.createTreeWalker(copy, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    node.data = node.data.replace(searchPattern(query, options), () => findElements.replacement.value);
  }
  liveEditor.focus();
  const selection = window.getSelection();
  selection.selectAllChildren(liveEditor);
  document.execCommand('insertHTML', false, copy.innerHTML);
  runFind(false);
  findElements.replacement.focus();
}

findElements.bar.addEventListener('input', (event) => {
  if (event.target === findElements.query) runFind(true);
});
findElements.bar.addEventListener('change', (event) => {
  if (event.target.type === 'checkbox') runFind(true);
});
findElements.bar.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    event.preventDefault();
    closeFindBar();
  } else if (event.key === 'Enter' && event.target === findElements.query) {
    event.preventDefault();
    stepMatch(event.shiftKey);
  } else if (event.key === 'Enter' && event.target === findElements.replacement) {
    event.preventDefault();
    replaceCurrentMatch();
  }
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'F3' && !findElements.bar.classList.contains('hidden')) {
    event.preventDefault();
    stepMatch(event.shiftKey);
  }
});

// The marks follow the document as it changes (typing, undo), a moment after it stops changing.
const FIND_REFRESH_DELAY_MS = 150;
let findRefreshTimer = 0;
document.addEventListener(
  'input',
  (event) => {
    if (findElements.bar.classList.contains('hidden') || !liveEditor || !liveEditor.contains(event.target)) return;
    clearTimeout(findRefreshTimer);
    findRefreshTimer = setTimeout(() => runFind(false), FIND_REFRESH_DELAY_MS);
  },
  true,
);
