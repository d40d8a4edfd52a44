// A large document's editor holds only a window of its top-level blocks: those around the view
// and the selection. WebKit's cost for each typed character grows with the editable content
// before the caret (a second and more in a 2 MB document), so the blocks before the window are
// held out of the editor as well as those after it. Held blocks wait, in order, in two detached
// holders, in chunks of about WINDOW_CHUNK_CHARS characters with their height: measured when the
// chunk was last on screen, else estimated from its length. Blocks of that height before and
// after the editor's content stand for the held chunks, so the scroll bar measures the whole document, and scrolling, a scroll-bar drag or
// a jump brings the chunks at the view back in. Everything that reads the document (markup,
// parts, find) reads it through document-blocks.js, which keeps the window and knows its holders.
//
// Undo: WebKit's undo steps keep the nodes they changed. A step whose nodes are held out would
// act on detached nodes, so before an undo or a redo every chunk that was edited is brought back
// into the editor first (the window then spans them all until it shrinks again). Edits that reach
// the held chunks themselves (select all, Replace All) are whole-document-selection.js's and
// held-edits.js's: the engine lays out about a megabyte a second, so the held chunks are never
// brought in whole.

import { forgetEditorSelection, liveEditor } from './live-editor.js';
import { WINDOW_CHUNK_CHARS, addToWindowChunks, nodeChars } from './markup-nodes.js';
import { blocksMoving, setDocumentWindow, windowOf } from './document-blocks.js';
import { selectWholeDocument, selectWindowContent, selectionInEditor } from './whole-document-selection.js';

// What else watches a window's editor from its opening: watch(editor, win), in the order given.
const openWatchers = [];

export function onDocumentWindowOpen(watch) {
  openWatchers.push(watch);
}

// How far beyond the view, in screens, blocks are kept: chunks come in within one screen of the
// view and leave past two, so scrolling back and forth does not move blocks each frame.
const WINDOW_KEEP_SCREENS = 1;
const WINDOW_SETTLE_DELAY_MS = 500;
// The first window: a chunk, about a screen of text, laid out in the first frame; once that
// frame has measured it, the window takes in what the view and its margin need. Three chunks
// took that frame past a tenth of a second (a long .docx, a large text on a loaded machine).
export const WINDOW_FIRST_CHARS = WINDOW_CHUNK_CHARS;
// A guess at the height of a character of text until the first window is laid out.
const GUESSED_PIXELS_PER_CHAR = 0.3;

// Makes `editor` the window of the document whose top-level nodes are the children of `holder`:
// the first chunks go in, the others are held after them. `chunks`, when given, are the
// children's chunks, found while they were made (addToWindowChunks): measuring the nodes of
// megabytes here took the first frame of a large document tens of milliseconds.
export function openDocumentWindow(editor, holder, chunks = null) {
  const win = {
    before: { holder: document.createElement('div'), chunks: [] },
    after: { holder, chunks: [] },
    pixelsPerChar: GUESSED_PIXELS_PER_CHAR,
    basePadding: null,
    edited: new WeakSet(),
    // The selection's places while the window is away from it (keepSelectionAside).
    keptSelection: null,
    adjusting: false,
    // Whether the whole document is selected: the window's content, and the held chunks with it.
    wholeSelected: false,
    // Edits of held chunks, each tied to an undo step of the engine's (held-edits.js).
    heldEdits: [],
    // Counts edits, so that work done over several tasks knows whether the document changed.
    editCount: 0,
  };
  if (chunks) win.after.chunks = chunks;
  else for (const node of holder.childNodes) addToWindowChunks(win.after.chunks, node);
  for (const held of win.after.chunks) held.height = held.chars * win.pixelsPerChar;
  let shown = 0;
  while (shown < WINDOW_FIRST_CHARS && win.after.chunks.length > 0)
    shown += bringChunkIn(editor, win, win.after, false);
  setWindowPadding(editor, win);
  win.observer = new MutationObserver((records) => noteEditedBlocks(editor, win, records));
  win.observer.observe(editor, { subtree: true, childList: true, characterData: true });
  setDocumentWindow(editor, win);
  editor.addEventListener('scroll', () => adjustDocumentWindow(editor));
  // An edit can put many blocks in at once (a paste, Replace All, an undo): once typing pauses
  // the window takes out those far from the view.
  let settle = 0;
  editor.addEventListener('input', () => {
    clearTimeout(settle);
    settle = setTimeout(() => adjustDocumentWindow(editor), WINDOW_SETTLE_DELAY_MS);
  });
  editor.addEventListener('keydown', (event) => onDocumentWindowKey(editor, event), true);
  editor.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') bringEditedChunksIn(editor);
  });
  for (const watch of openWatchers) watch(editor, win);
  // Laid out once it is on screen: the estimates then take the measured height of its text.
  requestAnimationFrame(() => {
    if (!editor.isConnected) return;
    const chars = Array.from(editor.childNodes).reduce((sum, node) => sum + nodeChars(node), 0);
    const height = windowContentHeight(editor, win);
    if (chars > 0 && height > 0) win.pixelsPerChar = height / chars;
    for (const side of [win.before, win.after]) {
      for (const held of side.chunks) if (!held.measured) held.height = held.chars * win.pixelsPerChar;
    }
    setWindowPadding(editor, win);
    adjustDocumentWindow(editor);
  });
  return win;
}

// Edits reach top-level nodes; a chunk that leaves the window with one of them is marked edited.
function noteEditedBlocks(editor, win, records) {
  if (records.length > 0) win.editCount++;
  for (const record of records) {
    if (record.target === editor) {
      for (const node of record.addedNodes) win.edited.add(node);
      continue;
    }
    let node = record.target;
    while (node && node.parentNode !== editor) node = node.parentNode;
    if (node) win.edited.add(node);
  }
}

function basePadding(editor, win) {
  if (!editor.isConnected) return win.basePadding || [0, 0];
  if (!win.basePadding) {
    const style = getComputedStyle(editor);
    win.basePadding = [parseFloat(style.paddingTop) || 0, parseFloat(style.paddingBottom) || 0];
  }
  return win.basePadding;
}

const heldHeight = (side) => side.chunks.reduce((sum, held) => sum + held.height, 0);

// The held chunks' heights are blocks of the editor's ::before and ::after, which are not
// content: no caret goes there, and no reader of the markup sees them. (Padding would not do:
// a scrolling box is never smaller than its padding.)
export function setWindowPadding(editor, win) {
  editor.classList.add('windowed-document');
  editor.style.setProperty('--held-before', `${Math.round(heldHeight(win.before))}px`);
  editor.style.setProperty('--held-after', `${Math.round(heldHeight(win.after))}px`);
}

// Offsets in the editor's scrolled content, in pixels.
function contentOffset(editor, element) {
  return element.getBoundingClientRect().top - editor.getBoundingClientRect().top - editor.clientTop + editor.scrollTop;
}

function windowContentHeight(editor, win) {
  const [top, bottom] = basePadding(editor, win);
  return editor.scrollHeight - top - bottom - heldHeight(win.before) - heldHeight(win.after);
}

// Moves one held chunk into the window, at the side it is held on. Returns its characters.
export function bringChunkIn(editor, win, side, withPadding = true) {
  const fromBefore = side === win.before;
  const held = fromBefore ? side.chunks.pop() : side.chunks.shift();
  const moved = heldChunkNodes(side.holder, held.count, fromBefore);
  withWindowMoves(editor, () => {
    if (fromBefore) editor.prepend(...moved);
    else editor.append(...moved);
  });
  if (held.edited) for (const node of moved) win.edited.add(node);
  if (withPadding) setWindowPadding(editor, win);
  return held.chars;
}

// The first (or last) `count` nodes of a holder, in order.
function heldChunkNodes(holder, count, last) {
  const nodes = [];
  let node = last ? holder.lastChild : holder.firstChild;
  for (let i = 0; i < count && node; i++) {
    nodes.push(node);
    node = last ? node.previousSibling : node.nextSibling;
  }
  return last ? nodes.reverse() : nodes;
}

// Moves the window's first (or last) nodes, about a chunk of them, out to the holder before (or
// after) it, with their laid-out height. Returns false when nothing may go: the selection is in
// them, the window would be left empty, or the block that would then be the window's first
// (last) would not be above `limit` (below it).
function takeChunkOut(editor, win, side, limit) {
  const toBefore = side === win.before;
  const nodes = Array.from(editor.childNodes);
  const order = toBefore ? nodes : nodes.slice().reverse();
  // The chunk is cut before an element that stays, whose offset gives the chunk's height.
  let chars = 0;
  let cut = -1;
  for (let i = 0; i < order.length; i++) {
    if (chars >= WINDOW_CHUNK_CHARS && order[i].nodeType === Node.ELEMENT_NODE) {
      cut = i;
      break;
    }
    chars += nodeChars(order[i]);
  }
  if (cut < 0) return false;
  const staying = order[cut];
  const staysAt = contentOffset(editor, staying);
  const staysTo = staysAt + staying.getBoundingClientRect().height;
  if (toBefore ? staysAt > limit : staysTo < limit) return false;
  const leaving = toBefore ? order.slice(0, cut) : order.slice(0, cut).reverse();
  if (selectionTouches(editor, leaving)) return false;
  const [top, bottom] = basePadding(editor, win);
  const windowTop = top + heldHeight(win.before);
  const windowBottom = editor.scrollHeight - bottom - heldHeight(win.after);
  const height = toBefore ? staysAt - windowTop : windowBottom - staysTo;
  holdChunk(editor, win, side, leaving, { chars, height: Math.max(0, height), measured: true }, toBefore);
  setWindowPadding(editor, win);
  return true;
}

// Moves top-level nodes of the editor out to a held side as one chunk ({ chars, height,
// measured }), at the side's end next to the window.
export function holdChunk(editor, win, side, nodes, chunk, toBefore) {
  const held = { count: nodes.length, ...chunk, edited: nodes.some((node) => win.edited.has(node)) };
  withWindowMoves(editor, () => {
    if (toBefore) side.holder.append(...nodes);
    else side.holder.prepend(...nodes);
  });
  if (toBefore) side.chunks.push(held);
  else side.chunks.unshift(held);
}

// Whether the selection starts or ends in one of `nodes` (top-level nodes of the editor), or
// spans them. A whole document selected is no range of the editor's: its window moves as any.
function selectionTouches(editor, nodes) {
  if (windowOf(editor)?.wholeSelected) return false;
  const selection = window.getSelection();
  if (!selection.rangeCount) return false;
  const range = selection.getRangeAt(0);
  if (!editor.contains(range.commonAncestorContainer)) return false;
  return nodes.some((node) => range.intersectsNode(node));
}

// Window moves are no edits: the parts of the document stay as they were.
function withWindowMoves(editor, move) {
  const win = windowOf(editor);
  if (win) noteEditedBlocks(editor, win, win.observer.takeRecords());
  const settle = blocksMoving(editor, 'window');
  move();
  if (win) win.observer.takeRecords();
  settle();
  if (win?.wholeSelected && selectionInEditor(editor)) selectWindowContent(editor);
}

// Brings chunks in near the view and takes them out far from it; a view that lands outside the
// window (a scroll-bar drag, a jump) moves the window there.
export function adjustDocumentWindow(editor, mayJump = true) {
  const win = windowOf(editor);
  if (!win || win.adjusting || !editor.isConnected || win.basePadding === null) return;
  win.adjusting = true;
  try {
    const screen = editor.clientHeight;
    const margin = WINDOW_KEEP_SCREENS * screen;
    const viewTop = editor.scrollTop;
    const viewBottom = viewTop + screen;
    const [top, bottom] = basePadding(editor, win);
    const windowTop = () => top + heldHeight(win.before);
    const windowBottom = () => editor.scrollHeight - bottom - heldHeight(win.after);
    if (mayJump && (viewBottom < windowTop() - margin || viewTop > windowBottom() + margin)) {
      moveWindowTo(editor, win, viewTop);
      return;
    }
    while (win.before.chunks.length > 0 && windowTop() > viewTop - margin) {
      keepingViewStill(editor, () => bringChunkIn(editor, win, win.before));
    }
    while (win.after.chunks.length > 0 && windowBottom() < viewBottom + margin) {
      bringChunkIn(editor, win, win.after);
    }
    // A chunk goes once the window would still reach a screen and a half beyond the view.
    const keep = 1.5 * margin;
    while (keepingViewStill(editor, () => takeChunkOut(editor, win, win.before, editor.scrollTop - keep)));
    while (takeChunkOut(editor, win, win.after, editor.scrollTop + screen + keep));
  } finally {
    win.adjusting = false;
  }
}

// Runs a change above the view and scrolls by what it moved the first block in view by, so what
// the user sees stays where it was (estimated heights are never exact).
export function keepingViewStill(editor, change) {
  const anchor = blockInView(editor);
  const before = anchor ? anchor.getBoundingClientRect().top : 0;
  const result = change();
  if (anchor && anchor.parentNode === editor) editor.scrollTop += anchor.getBoundingClientRect().top - before;
  return result;
}

function blockInView(editor) {
  const view = editor.getBoundingClientRect();
  for (const element of editor.children) {
    if (element.getBoundingClientRect().bottom > view.top) return element;
  }
  return null;
}

// The view landed far from the window: the window's nodes go out whole to the side away from the
// view, the chunks between go across, and the chunks at the view come in. The view then shows
// the same place of the chunk it landed in.
function moveWindowTo(editor, win, viewTop) {
  const [top] = basePadding(editor, win);
  const goingDown = viewTop > top + heldHeight(win.before);
  if (selectionTouches(editor, Array.from(editor.childNodes))) keepSelectionAside(win);
  const nodes = Array.from(editor.childNodes);
  const chars = nodes.reduce((sum, node) => sum + nodeChars(node), 0);
  const height = windowContentHeight(editor, win);
  const held = { count: nodes.length, chars, height, measured: true, edited: nodes.some((n) => win.edited.has(n)) };
  withWindowMoves(editor, () => {
    if (goingDown) {
      win.before.holder.append(...nodes);
      win.before.chunks.push(held);
    } else {
      win.after.holder.prepend(...nodes);
      win.after.chunks.unshift(held);
    }
  });
  // The chunk at the view, counted from the top of the document.
  let offset = top;
  let index = 0;
  const all = [...win.before.chunks, ...win.after.chunks];
  while (index < all.length - 1 && offset + all[index].height <= viewTop) offset += all[index++].height;
  const into = all.length ? (viewTop - offset) / Math.max(1, all[index].height) : 0;
  // Chunks move across until the one at the view is the first held after the window.
  withWindowMoves(editor, () => {
    while (win.before.chunks.length > index) {
      const chunk = win.before.chunks.pop();
      win.after.holder.prepend(...heldChunkNodes(win.before.holder, chunk.count, true));
      win.after.chunks.unshift(chunk);
    }
    while (win.before.chunks.length < index) {
      const chunk = win.after.chunks.shift();
      win.before.holder.append(...heldChunkNodes(win.after.holder, chunk.count, false));
      win.before.chunks.push(chunk);
    }
  });
  if (win.after.chunks.length > 0) bringChunkIn(editor, win, win.after);
  const landed = editor.firstElementChild;
  const landedHeight = windowContentHeight(editor, win);
  editor.scrollTop = (landed ? contentOffset(editor, landed) : top + heldHeight(win.before)) + into * landedHeight;
  // The screens around it come in as the view settles there; the view is in the window now,
  // whatever the estimates, so this adjusting makes no further jump.
  win.adjusting = false;
  adjustDocumentWindow(editor, false);
}

// The selection would leave with the window: it is dropped, so that no edit can land in held
// nodes; a click places the caret again.
function dropSelection() {
  window.getSelection().removeAllRanges();
  forgetEditorSelection();
}

// The selection of a window that moved away from it, as its places: it is dropped, so that no
// edit can land in held nodes, and the next key brings the window back to it, as an editor that
// was scrolled away from its caret types at the caret. A click places the caret anew instead.
function keepSelectionAside(win) {
  const range = window.getSelection().getRangeAt(0);
  win.keptSelection = [range.startContainer, range.startOffset, range.endContainer, range.endOffset];
  dropSelection();
}

function restoreKeptSelection(editor) {
  const win = windowOf(editor);
  const kept = win?.keptSelection;
  if (!kept) return;
  win.keptSelection = null;
  const selection = window.getSelection();
  if (selection.rangeCount && editor.contains(selection.anchorNode)) return;
  const [startNode, startOffset, endNode, endOffset] = kept;
  bringWindowTo(editor, startNode);
  if (!editor.contains(startNode)) return;
  const range = document.createRange();
  range.setStart(startNode, Math.min(startOffset, nodeLength(startNode)));
  // A selection that reached into another chunk shrinks to its start.
  if (editor.contains(endNode)) range.setEnd(endNode, Math.min(endOffset, nodeLength(endNode)));
  editor.focus({ preventScroll: true });
  selection.removeAllRanges();
  selection.addRange(range);
  const box = range.getBoundingClientRect();
  const area = editor.getBoundingClientRect();
  if (box.top < area.top || box.bottom > area.bottom) editor.scrollTop += box.top - area.top - area.height / 3;
}

export function nodeLength(node) {
  return node.nodeType === Node.TEXT_NODE ? node.length : node.childNodes.length;
}

// Keys typed while the page has no focus in particular (the selection was dropped) belong to the
// live editor's kept selection.
document.addEventListener(
  'keydown',
  () => {
    const focused = document.activeElement;
    if (liveEditor && (focused === liveEditor || focused === document.body)) restoreKeptSelection(liveEditor);
  },
  true,
);

// Ctrl+Home and Ctrl+End go to the document's ends, which may be held; Ctrl+A selects the whole
// document, held chunks and all, where they are.
function onDocumentWindowKey(editor, event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const win = windowOf(editor);
  if (!win) return;
  const key = event.key.toLowerCase();
  if (key === 'a' && !event.shiftKey) {
    event.preventDefault();
    selectWholeDocument(editor);
  } else if (key === 'home' || key === 'end') {
    const toStart = key === 'home';
    const side = toStart ? win.before : win.after;
    if (side.chunks.length === 0) return;
    if (event.shiftKey) {
      // The selection grows from the caret to that end: the chunks between come in.
      while (side.chunks.length > 0) bringChunkIn(editor, win, side);
      return;
    }
    event.preventDefault();
    // A key pressed as soon as the document is shown comes before anything measured the window,
    // and an unmeasured window does not move.
    basePadding(editor, win);
    editor.scrollTop = toStart ? 0 : editor.scrollHeight;
    adjustDocumentWindow(editor);
    editor.scrollTop = toStart ? 0 : editor.scrollHeight;
    adjustDocumentWindow(editor);
    const walker = document.createTreeWalker(editor, NodeFilter.SHOW_TEXT);
    const text = toStart ? walker.nextNode() : lastTextNode(walker);
    const range = document.createRange();
    if (text) range.setStart(text, toStart ? 0 : text.length);
    else range.selectNodeContents(editor);
    range.collapse(true);
    window.getSelection().removeAllRanges();
    window.getSelection().addRange(range);
    editor.scrollTop = toStart ? 0 : editor.scrollHeight;
  }
}

// The walk's last text node: going back from the root's last descendant.
function lastTextNode(walker) {
  let node = walker.root;
  while (node.lastChild) node = node.lastChild;
  walker.currentNode = node;
  return node.nodeType === Node.TEXT_NODE ? node : walker.previousNode();
}

// Every held chunk into the editor, at the engine's cost of laying all of it out (a format applied
// to the whole document).
export function bringWholeDocumentIn(editor) {
  const win = windowOf(editor);
  if (!win) return;
  keepingViewStill(editor, () => {
    while (win.before.chunks.length > 0) bringChunkIn(editor, win, win.before, false);
  });
  while (win.after.chunks.length > 0) bringChunkIn(editor, win, win.after, false);
  setWindowPadding(editor, win);
}

// Before undo or redo: the chunks between the window and the farthest edited chunk on each side
// come in, so every node an undo step may change is in the editor.
export function bringEditedChunksIn(editor) {
  const win = windowOf(editor);
  if (!win) return;
  if (win.before.chunks.some((held) => held.edited)) {
    keepingViewStill(editor, () => {
      while (win.before.chunks.some((held) => held.edited)) bringChunkIn(editor, win, win.before);
    });
  }
  while (win.after.chunks.some((held) => held.edited)) bringChunkIn(editor, win, win.after);
}

// Brings the window to `node`, a node of a held chunk (find goes to a match there).
export function bringWindowTo(editor, node) {
  const win = windowOf(editor);
  if (!win || editor.contains(node)) return;
  for (const side of [win.before, win.after]) {
    if (!side.holder.contains(node)) continue;
    let top = node;
    while (top.parentNode !== side.holder) top = top.parentNode;
    const index = Array.prototype.indexOf.call(side.holder.childNodes, top);
    let offset = basePadding(editor, win)[0];
    if (side === win.after) offset += heldHeight(win.before) + windowContentHeight(editor, win);
    let count = 0;
    for (const held of side.chunks) {
      if (index < count + held.count) break;
      count += held.count;
      offset += held.height;
    }
    moveWindowTo(editor, win, offset + 1);
    return;
  }
}
