// Where a large document's blocks are. Two mechanisms take blocks out of its editor: a document of
// plain blocks is edited in a window of them, the others held before and after it
// (document-window.js); one whose blocks are large wrappers of others is shown a batch at a time,
// the blocks not shown yet held in order, a level per wrapper (large-documents.js). This module
// keeps the state of both for each editor and answers for the document whole, wherever its
// blocks are: its top-level nodes, its markup, the roots of its text. Blocks moving (in, out,
// or held ones replaced) are announced, so that what readers keep of the document (its parts,
// find's map of its text) can stay right across a move that changes no text.

import { childrenMarkup } from './markup-nodes.js';

// editor -> { levels: [{ parent, holder }], lastEdit } while blocks of its document wait to be
// shown (large-documents.js).
export const heldBlocks = new WeakMap();

export const heldBlocksOf = (editor) => heldBlocks.get(editor);

export function setHeldBlocks(editor, held) {
  heldBlocks.set(editor, held);
}

export function forgetHeldBlocks(editor) {
  heldBlocks.delete(editor);
}

// editor -> { before, after: { holder, chunks: [{ count, chars, height, measured, edited }] },
//   pixelsPerChar, basePadding: [top, bottom], edited (top-level nodes an edit reached), keptSelection,
//   observer }
const documentWindows = new WeakMap();

export const windowOf = (editor) => documentWindows.get(editor);

export function setDocumentWindow(editor, win) {
  documentWindows.set(editor, win);
}

export function isWindowedEditor(editor) {
  return documentWindows.has(editor);
}

// The document's top-level nodes held before and after the window, in order.
export function windowHeldNodes(editor) {
  const win = documentWindows.get(editor);
  return win ? [Array.from(win.before.holder.childNodes), Array.from(win.after.holder.childNodes)] : [[], []];
}

// The detached holders, for readers that walk the document's text: [before, after].
export function windowHolders(editor) {
  const win = documentWindows.get(editor);
  return win ? [win.before.holder, win.after.holder] : [];
}

// The detached holders of the blocks not shown yet, in the document's order (find reads them).
function heldBlockHolders(editor) {
  const held = heldBlocks.get(editor);
  return held ? held.levels.map((level) => level.holder).reverse() : [];
}

// Whether each level's copy is still the last child of the level above: editing can move or
// remove it.
export function heldLevelsIntact(held) {
  for (let i = 1; i < held.levels.length; i++) {
    if (held.levels[i - 1].parent.lastChild !== held.levels[i].parent) return false;
  }
  return true;
}

// Puts every held block where it belongs at once; a level whose copy editing removed from the
// document gives its blocks to the level above, so that nothing held is ever lost.
export function releaseHeldBlocks(editor) {
  const held = heldBlocks.get(editor);
  heldBlocks.delete(editor);
  for (let i = held.levels.length - 1; i >= 0; i--) {
    let j = i;
    while (!editor.contains(held.levels[j].parent)) j--;
    held.levels[j].parent.append(...held.levels[i].holder.childNodes);
  }
}

// The document's top-level nodes in order, or null while blocks are held at more than one level
// (their markup then goes inside an element, see blocksMarkup).
export function documentNodes(editor) {
  if (isWindowedEditor(editor)) {
    const [before, after] = windowHeldNodes(editor);
    return [...before, ...editor.childNodes, ...after];
  }
  let held = heldBlocks.get(editor);
  if (held && !heldLevelsIntact(held)) {
    releaseHeldBlocks(editor);
    held = undefined;
  }
  if (!held) return Array.from(editor.childNodes);
  if (held.levels.length !== 1) return null;
  return [...editor.childNodes, ...held.levels[0].holder.childNodes];
}

// A document kept in parts (document-parts.js) answers for its markup from them: { partsOf(editor),
// the parts as they are now or null, and markupOf(parts) }.
let partsKeeper = null;

export function keepPartsWith(keeper) {
  partsKeeper = keeper;
}

// The document's markup, wherever its blocks are; from its parts when it is kept in parts. Every
// reader of a large document's markup reads it here.
export function editorMarkup(editor) {
  settleDeferredAddresses();
  const parts = partsKeeper?.partsOf(editor);
  if (parts) return partsKeeper.markupOf(parts);
  return blocksMarkup(editor);
}

function blocksMarkup(editor) {
  if (isWindowedEditor(editor)) {
    const [before, after] = windowHolders(editor);
    return childrenMarkup(before) + childrenMarkup(editor) + childrenMarkup(after);
  }
  const held = heldBlocks.get(editor);
  if (held && !heldLevelsIntact(held)) releaseHeldBlocks(editor);
  const markup = childrenMarkup(editor);
  if (!heldBlocks.has(editor)) return markup;
  const { levels } = held;
  let cut = markup.length;
  let tail = childrenMarkup(levels[0].holder);
  for (let i = 1; i < levels.length; i++) {
    const endTag = '</' + levels[i].parent.localName + '>';
    cut -= endTag.length;
    tail = childrenMarkup(levels[i].holder) + endTag + tail;
  }
  return markup.slice(0, cut) + tail;
}

// The roots whose text nodes, walked in this order, are the document's text nodes in order.
export function textRoots(editor) {
  const [before, after] = windowHolders(editor);
  return [before, editor, after, ...heldBlockHolders(editor)].filter(Boolean);
}

// Long addresses not put in yet, of every editor: { elements, addresses, next } (see
// large-documents.js).
export const deferredAddresses = new Set();

export function deferAddresses(deferred) {
  deferredAddresses.add(deferred);
}

export const addressesDeferred = (deferred) => deferredAddresses.has(deferred);

export function stopDeferringAddresses(deferred) {
  deferredAddresses.delete(deferred);
}

// Every reader of a document's markup calls this first.
export function settleDeferredAddresses() {
  for (const deferred of deferredAddresses) {
    const { elements, addresses } = deferred;
    for (; deferred.next < elements.length; deferred.next++) {
      elements[deferred.next].setAttribute('src', addresses[deferred.next]);
    }
  }
  deferredAddresses.clear();
}

// What is told of blocks moving: listener(editor, kind) may give a function to call once they
// have moved. Kinds: 'held' (held blocks shown), 'window' (a window's chunks in or out),
// 'replaced' (held blocks replaced by others: an edit of blocks out of the editor).
const moveListeners = [];

export function onBlocksMove(listener) {
  moveListeners.push(listener);
}

// Before blocks of `editor` move: tells the listeners, and gives the function to call once the
// move is done, which tells them in the reverse order.
export function blocksMoving(editor, kind) {
  const after = moveListeners.map((listener) => listener(editor, kind));
  return () => {
    for (let i = after.length - 1; i >= 0; i--) after[i]?.();
  };
}
