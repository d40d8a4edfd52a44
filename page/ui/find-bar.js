// The find bar (Ctrl+F; with a replace row, Ctrl+H): the matches around the current one are marked
// with a highlight, the current one is scrolled into view, and the bar counts all ("3 of 17").
// F3 and Enter go to the next match, Shift with either to the one before; Escape closes the bar.
// Replace changes the current match and Replace All every one, each as one step of the editor's
// undo. Documents are searched in their text, held blocks included; a block boundary separates
// words. A long document is read and searched in steps, a step per task, and the bar counts
// meanwhile. Grids are searched cell by cell (grid-find.js), PDFs page by page (pdf-find.js).

// At most this many matches are found as places to go to; all are counted.

import { continueTextSearch, piecedText, searchPattern, startTextSearch } from '../core/text-search.js';
import { allViews, registerView, shownView, viewOfKind } from './views.js';
import { editorSelection, liveEditor } from './live-editor.js';
import { childrenMarkup } from './markup-nodes.js';
import {
  heldBlocksOf,
  isWindowedEditor,
  onBlocksMove,
  releaseHeldBlocks,
  settleDeferredAddresses,
  textRoots,
  windowHolders,
} from './document-blocks.js';
import { pauseShowingHeldBlocks, showHeldBlocksThrough } from './large-documents.js';
import { bringWindowTo } from './document-window.js';
import { replaceAllInDocumentWindow, replacedCopy } from './held-edits.js';
import { nextFindTask } from './find-tasks.js';

export { nextFindTask } from './find-tasks.js';

export const FIND_MARKED_LIMIT = 10000;
// The web view's painting costs about a millisecond a mark in a large document (10,000 marks
// took seconds a frame): the matches around the current one are marked, this many each side.
const FIND_MARKED_AROUND = 60;
// The matches marked: [from, to) of findState.matches.
let findMarked = null;
// Work per task on a document, the characters searched per check of the time, and the
// characters of the document's text joined into one string at a time.
const FIND_STEP_MS = 30;
const FIND_STRETCH_CHARS = 1 << 17;
const FIND_JOINED_CHARS = 1 << 19;

export const findElements = {
  bar: document.getElementById('findBar'),
  query: document.getElementById('findQuery'),
  count: document.getElementById('findCount'),
  matchCase: document.getElementById('findMatchCase'),
  wholeWord: document.getElementById('findWholeWord'),
  replaceRow: document.getElementById('replaceRow'),
  replacement: document.getElementById('replaceText'),
};

// The matches found in the document: { map, matches ([start, end] in map.text), ranges (made
// as they are needed), total, current (index into matches) }.
export let findState = { map: null, matches: [], ranges: [], total: 0, current: -1 };
// The search of a document under way: { editor, map, query, options, search, fromSelection,
// keepIndex }.
let documentFind = null;
// Replace All under way in a large document (held-edits.js), or null.
export let documentReplaceAll = null;

export function openFindBar(withReplace) {
  findElements.bar.classList.remove('hidden');
  findElements.replaceRow.classList.toggle('hidden', !withReplace);
  const selected = String(window.getSelection());
  if (selected && !selected.includes('\n')) findElements.query.value = selected;
  findElements.query.focus();
  findElements.query.select();
  runFind(true);
}

// The document stays where the bar left it: the current match is selected (else the selection
// before the bar is back), and the view stays. Focusing the editor as such would put the caret
// at its start and scroll there.
export function closeFindBar() {
  const match = currentMatchInEditor();
  findElements.bar.classList.add('hidden');
  documentFind = null;
  documentReplaceAll = null;
  clearFindMarks();
  for (const view of allViews()) view.finder?.stop();
  const view = shownView();
  if (view && view === viewOfKind('document')) keepEditorAt(match);
  else view?.focus?.();
}

// Gives the editor back the keys with `match` selected (else the selection it had), where it is.
function keepEditorAt(match) {
  const kept =
    match || (editorSelection && liveEditor.contains(editorSelection.startContainer) ? editorSelection : null);
  const scrolled = liveEditor.scrollTop;
  liveEditor.focus({ preventScroll: true });
  if (kept) {
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(kept);
  }
  liveEditor.scrollTop = scrolled;
}

// The range of the current match while it is in the editor as found, else null.
function currentMatchInEditor() {
  if (!liveEditor || findState.current < 0 || documentMatchesStale()) return null;
  const range = matchRange(findState.current);
  return liveEditor.contains(range.startContainer) && liveEditor.contains(range.endContainer) ? range : null;
}

registerView('document', {
  finder: {
    run: (fromSelection, keepIndex) => findInDocument(fromSelection, keepIndex),
    step: (backward) => stepDocumentMatch(backward),
    replace: () => replaceDocumentMatch(),
    replaceAll: () => replaceAllDocumentMatches(),
    // A document's search under way is dropped with the marks, by whoever stops it.
    stop() {},
  },
});

// The finder of the view on screen; on the welcome screen the document's, which finds nothing.
function shownFinder() {
  return (shownView() ?? viewOfKind('document')).finder;
}

function clearFindMarks() {
  findState = { map: null, matches: [], ranges: [], total: 0, current: -1 };
  findMarked = null;
  if (globalThis.CSS && CSS.highlights) {
    CSS.highlights.delete('find-match');
    CSS.highlights.delete('find-current');
  }
}

// The text nodes of the editor in order, as one text with a line break between blocks, and
// where each node's text starts in it. A large document's blocks held out of the editor are read
// from their holders, in the document's order. Made in steps (continueEditorTextMap); kept while
// the editor is unchanged.
const FIND_BLOCK_ELEMENTS = 'p, div, li, pre, h1, h2, h3, h4, h5, h6, td, th, blockquote';

function startEditorTextMap(editor) {
  const map = {
    editor,
    roots: textRoots(editor),
    walker: null,
    nodes: [],
    starts: [],
    pieces: [],
    // The text read before the pieces, joined in parts (joinTextPieces), and its length.
    joined: [],
    joinedLength: 0,
    length: 0,
    lastBlock: null,
    text: null,
    stale: false,
  };
  // Any change to the editor (typing, blocks shown, undo) makes the map another document's.
  map.observer = new MutationObserver(() => {
    map.stale = true;
    map.observer.disconnect();
  });
  map.observer.observe(editor, { subtree: true, childList: true, characterData: true });
  return map;
}

// Walks on until `deadline`; gives whether the map is whole.
function continueEditorTextMap(map, deadline) {
  if (map.roots.length > 0) pauseShowingHeldBlocks(map.editor);
  while (map.roots.length > 0) {
    map.walker ||= document.createTreeWalker(map.roots[0], NodeFilter.SHOW_TEXT);
    let walked = 0;
    for (let node = map.walker.nextNode(); node; node = map.walker.nextNode()) {
      const block = node.parentElement.closest(FIND_BLOCK_ELEMENTS);
      if (map.length > 0 && block !== map.lastBlock) {
        map.pieces.push('\n');
        map.length++;
      }
      map.lastBlock = block;
      map.nodes.push(node);
      map.starts.push(map.length);
      map.pieces.push(node.data);
      map.length += node.data.length;
      if (map.length - map.joinedLength >= FIND_JOINED_CHARS) joinTextPieces(map);
      if ((++walked & 255) === 0 && performance.now() > deadline) return false;
    }
    map.walker = null;
    map.roots.shift();
  }
  joinTextPieces(map);
  map.text ??= piecedText(map.joined);
  return true;
}

// The pieces read so far become one more joined piece of the text: a few hundred thousand
// characters join in a few milliseconds, the whole text of a large document at once in far more.
function joinTextPieces(map) {
  if (map.pieces.length === 0) return;
  map.joined.push(map.pieces.join(''));
  map.joinedLength = map.length;
  map.pieces = [];
}

// Blocks moved into the editor or out of it (held blocks shown, a large document's window
// moving) change no text and no text node: a whole map stays right across the move. Edits made
// before the move still make the map stale, and so does a move while the map is being made (its
// walk is disturbed). Held blocks replaced (an edit of the blocks held out of the editor) make
// the map another document's.
onBlocksMove((editor, kind) => {
  const kept = editorTextMapKept;
  if (!kept) return null;
  if (kind === 'replaced') {
    if (kept.editor === editor) kept.stale = true;
    return null;
  }
  if (kept.observer.takeRecords().length > 0) kept.stale = true;
  return () => {
    if (kept.text !== null) kept.observer.takeRecords();
  };
});

// The map of the editor's text, the one made before when the editor has not changed since.
let editorTextMapKept = null;

function editorTextMapOf(editor) {
  const kept = editorTextMapKept;
  // Changes made just now are not reported yet.
  if (kept && kept.observer.takeRecords().length > 0) kept.stale = true;
  if (kept && kept.editor === editor && !kept.stale) return kept;
  kept?.observer.disconnect();
  editorTextMapKept = startEditorTextMap(editor);
  return editorTextMapKept;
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

// Finds the matches again; `keepIndex` keeps the current match by its place in the order.
export function runFind(fromSelection, keepIndex = -1) {
  clearFindMarks();
  documentFind = null;
  documentReplaceAll = null;
  const finder = shownFinder();
  for (const view of allViews()) if (view.finder !== finder) view.finder?.stop();
  return finder.run(fromSelection, keepIndex);
}

function findInDocument(fromSelection, keepIndex) {
  const query = findElements.query.value;
  if (!liveEditor || !liveEditor.isConnected || query === '') return showFindCount();
  const options = { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
  const editor = liveEditor;
  const run = { editor, map: editorTextMapOf(editor), query, options, search: null, fromSelection, keepIndex };
  documentFind = run;
  continueDocumentFind(run);
}

function continueDocumentFind(run) {
  if (documentFind !== run) return;
  if (run.editor !== liveEditor || !run.editor.isConnected) {
    documentFind = null;
    return;
  }
  // The document changed under the search: it starts again on the changed text.
  if (run.map.stale) return runFind(run.fromSelection, run.keepIndex);
  const deadline = performance.now() + FIND_STEP_MS;
  // The text is read and searched in steps of their own.
  if (run.map.text === null) continueEditorTextMap(run.map, deadline);
  else {
    run.search ||= startTextSearch(run.map.text, run.query, run.options, FIND_MARKED_LIMIT);
    while (!continueTextSearch(run.search, FIND_STRETCH_CHARS) && performance.now() < deadline);
  }
  if (!run.search?.done) {
    findElements.count.textContent = run.search ? `Counting… ${run.search.total}` : 'Searching…';
    nextFindTask(() => continueDocumentFind(run));
    return;
  }
  documentFind = null;
  showDocumentMatches(run);
}

export function showDocumentMatches({ map, search, fromSelection, keepIndex }) {
  const { matches, total } = search;
  findState = { map, matches, ranges: [], total, current: matches.length ? 0 : -1 };
  const selection = window.getSelection();
  if (fromSelection && matches.length && selection.rangeCount && liveEditor.contains(selection.anchorNode)) {
    const caret = selection.getRangeAt(0);
    // The first match at or after the caret. Blocks held before the editor's come before the
    // caret, those held after it and those not shown yet after it.
    const [before] = windowHolders(liveEditor);
    const atOrAfter = (i) => {
      const range = matchRange(i);
      return liveEditor.contains(range.startContainer)
        ? caret.comparePoint(range.startContainer, range.startOffset) >= 0
        : !before?.contains(range.startContainer);
    };
    let low = 0;
    let high = matches.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (atOrAfter(middle)) high = middle;
      else low = middle + 1;
    }
    findState.current = low < matches.length ? low : 0;
  }
  if (keepIndex >= 0) findState.current = Math.min(keepIndex, matches.length - 1);
  showCurrentMatch();
}

// Whether the document changed since its matches were found (a refresh follows typing).
function documentMatchesStale() {
  const { map } = findState;
  return Boolean(map && (map.stale || map.observer.takeRecords().length > 0));
}

// The range of match i, made the first time it is asked for.
function matchRange(i) {
  let range = findState.ranges[i];
  if (!range) {
    const [start, end] = findState.matches[i];
    // Offsets are kept within their nodes, should a change not reported yet have shortened one.
    const [startNode, startOffset] = mappedPoint(findState.map, start, false);
    const [endNode, endOffset] = mappedPoint(findState.map, end, true);
    range = document.createRange();
    range.setStart(startNode, Math.min(startOffset, startNode.length));
    range.setEnd(endNode, Math.min(endOffset, endNode.length));
    findState.ranges[i] = range;
  }
  return range;
}

function showFindCount() {
  const { total, current } = findState;
  findElements.count.textContent =
    findElements.query.value === '' ? '' : total === 0 ? 'No matches' : `${current + 1} of ${total}`;
}

function showCurrentMatch(again = false) {
  if (documentMatchesStale()) return runFind(false, findState.current);
  const range = findState.current >= 0 ? matchRange(findState.current) : null;
  // A match in a block not shown yet, or held out of a large document's window: the blocks up
  // to it come into the editor first. They are moved, not changed: the text and its nodes stay
  // as the search found them, and only the ranges made before lose their places.
  if (range && !again && !liveEditor.contains(range.startContainer)) {
    showHeldBlocksThrough(liveEditor, range.startContainer);
    bringWindowTo(liveEditor, range.startContainer);
    findState.ranges = [];
    findMarked = null;
    return showCurrentMatch(true);
  }
  if (globalThis.CSS && CSS.highlights) {
    markMatchesAround(findState.current);
    if (range) CSS.highlights.set('find-current', new Highlight(range));
    else CSS.highlights.delete('find-current');
  }
  if (range) {
    const box = range.getBoundingClientRect();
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
  const count = findState.matches.length;
  const margin = FIND_MARKED_AROUND / 2;
  if (
    findMarked &&
    (findMarked[0] === 0 || current - findMarked[0] >= margin) &&
    (findMarked[1] === count || findMarked[1] - current > margin)
  )
    return;
  findMarked = [Math.max(0, current - FIND_MARKED_AROUND), Math.min(count, current + FIND_MARKED_AROUND + 1)];
  const marked = [];
  for (let i = findMarked[0]; i < findMarked[1]; i++) marked.push(matchRange(i));
  CSS.highlights.set('find-match', new Highlight(...marked));
}

export function stepMatch(backward) {
  return shownFinder().step(backward);
}

function stepDocumentMatch(backward) {
  if (documentFind) return;
  const count = findState.matches.length;
  if (count === 0 || documentMatchesStale()) return runFind(false, findState.current);
  findState.current = (findState.current + (backward ? count - 1 : 1)) % count;
  showCurrentMatch();
}

// The current match gives way to the replacement, as one step of the editor's undo.
export function replaceCurrentMatch() {
  return shownFinder().replace?.();
}

function replaceDocumentMatch() {
  if (documentFind || findState.current < 0 || !liveEditor) return;
  if (documentMatchesStale()) return runFind(false, findState.current);
  const range = matchRange(findState.current);
  liveEditor.focus();
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  document.execCommand('insertText', false, findElements.replacement.value);
  runFind(false, findState.current);
  findElements.replacement.focus();
}

// Every match replaced in one editing step: the editor's content is replaced by a copy of
// itself with the matches replaced, so one undo brings all of them back. A large document edited
// in a window is replaced in steps, held blocks where they are (held-edits.js).
export function replaceAllMatches() {
  return shownFinder().replaceAll?.();
}

function replaceAllDocumentMatches() {
  if (!liveEditor || documentFind || documentReplaceAll || findState.total === 0) return;
  const query = findElements.query.value;
  const options = { matchCase: findElements.matchCase.checked, wholeWord: findElements.wholeWord.checked };
  if (isWindowedEditor(liveEditor)) return replaceAllInWindowedEditor(liveEditor, searchPattern(query, options));
  if (heldBlocksOf(liveEditor)) releaseHeldBlocks(liveEditor);
  // The copy takes the place of the editor's nodes: images whose addresses are still to be put
  // in must have them first.
  settleDeferredAddresses();
  const copy =
    replacedCopy(liveEditor, searchPattern(query, options), findElements.replacement.value) ??
    liveEditor.cloneNode(true);
  liveEditor.focus();
  const selection = window.getSelection();
  selection.selectAllChildren(liveEditor);
  document.execCommand('insertHTML', false, childrenMarkup(copy));
  runFind(false);
  findElements.replacement.focus();
}

function replaceAllInWindowedEditor(editor, pattern) {
  const run = { stopped: () => documentReplaceAll !== run };
  documentReplaceAll = run;
  const progress = (done) => {
    findElements.count.textContent = `Replacing… ${Math.floor(done * 100)}%`;
  };
  replaceAllInDocumentWindow(editor, pattern, findElements.replacement.value, run, progress, (replaced) => {
    documentReplaceAll = null;
    if (editor !== liveEditor) return;
    runFind(false);
    // An edit made meanwhile stops it before anything is replaced; the count is of the document as it is.
    if (replaced !== null) findElements.replacement.focus();
  });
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

// TEMPORARY, for the test bridge of app.js: lets a test replace showDocumentMatches.
export function replaceShowDocumentMatchesForTests(value) {
  // eslint-disable-next-line no-func-assign
  showDocumentMatches = value;
}
