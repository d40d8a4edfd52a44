// Rich-text documents from this size on are handled with care for their size: they are kept in
// parts (document-parts.js), their words are counted once typing pauses, and their markup is
// put together only when something reads the tab's content; they are shown a part at a time;
// long preformatted blocks are cut into smaller ones. Every reader of a tab's content stores a
// pending edit first (getActiveTab, closing, leaving the page, drafts), so a tab's content
// always is the document as the user sees it.

import { isOpenedText, preformattedTextStretches } from '../core/document-markup.js';
import { LARGE_DOCUMENT_CHARS } from '../core/size-limits.js';
import { registerView } from './views.js';
import { activeTabId } from './state.js';
import { updateStatus } from './status-bar.js';
import { liveEditor } from './live-editor.js';
import {
  MIN_BLOCK_BATCH_CHARS,
  addressStandIn,
  holdsLargeWrapper,
  parseMarkupDeferringAddresses,
  preformattedBlocks,
  splitLongPreformattedBlocks,
  wrapsLargeBlocks,
} from './markup-nodes.js';
import {
  addressesDeferred,
  blocksMoving,
  deferAddresses,
  editorMarkup,
  forgetHeldBlocks,
  heldBlocksOf,
  heldLevelsIntact,
  releaseHeldBlocks,
  setHeldBlocks,
  stopDeferringAddresses,
} from './document-blocks.js';
import { keptInParts } from './document-parts.js';
import { openDocumentWindow } from './document-window.js';
const EDIT_STORE_DELAY_MS = 250;

export let pendingEdit = null;

export function deferEditStore(tab, editor) {
  if (pendingEdit && pendingEdit.editor !== editor) storePendingEdit();
  if (pendingEdit) clearTimeout(pendingEdit.timer);
  pendingEdit = { tab, editor, timer: setTimeout(onEditPause, EDIT_STORE_DELAY_MS) };
  const held = heldBlocksOf(editor);
  if (held) held.lastEdit = performance.now();
}

// Typing paused: a document kept in parts only needs its word count brought up to date.
function onEditPause() {
  if (!pendingEdit) return;
  const { tab, editor } = pendingEdit;
  if (!keptInParts(editor)) storePendingEdit();
  else if (tab.id === activeTabId && editor === liveEditor) updateStatus(tab);
}

registerView('document', { flushPendingEdits: () => storePendingEdit() });

export function storePendingEdit() {
  if (!pendingEdit) return;
  const { tab, editor, timer } = pendingEdit;
  pendingEdit = null;
  clearTimeout(timer);
  tab.content = editorMarkup(editor);
  if (tab.id === activeTabId && editor === liveEditor) updateStatus(tab);
}

// A large document's editor starts with its first blocks and takes in the others a batch per
// frame: WebKit lays out text with kept line ends at about a second per megabyte, so showing
// it all at once would freeze the page for that long. Blocks not shown yet wait, in order, in
// detached holders, one per level: a held block far larger than a batch (a list or a wrapper
// that holds most of the document) goes in as an empty copy, and its children become a level
// below, shown before the blocks that follow it. The copy is then the last child of the level
// above, so the document's markup is the editor's with each level's held blocks put back in
// before the end tag of its copy.
const FIRST_SHOWN_CHARS = 50000;
const BLOCK_BATCH_BUDGET_MS = 10;
// While the user types, batches wait: their layout would delay the keystrokes' frames.
const HELD_BLOCKS_TYPING_PAUSE_MS = 500;

// `parsed`, when given, holds the nodes of `markup` parsed already, their chunks and whether one
// of them wraps large blocks (prepared-documents.js).
export function fillLargeEditor(editor, markup, parsed = null) {
  let holder = document.createElement('div');
  let deferred = null;
  if (parsed) {
    holder = parsed.nodes;
    if (parsed.deferred?.elements.length) deferred = parsed.deferred;
  } else if (isOpenedText(markup)) {
    // An opened text file: its blocks are made from its text, which is many times faster than
    // parsing megabytes of markup and splitting what the parser made.
    for (const text of preformattedTextStretches(markup, Infinity)) holder.append(...preformattedBlocks(text));
  } else {
    deferred = parseMarkupInto(holder, markup);
    splitLongPreformattedBlocks(holder);
  }
  // A document of plain blocks is edited in a window of them; one whose blocks are large
  // wrappers of others is shown a batch at a time, whole in the end.
  if (!(parsed ? parsed.wrapsLarge : holdsLargeWrapper(holder))) {
    openDocumentWindow(editor, holder, parsed ? parsed.chunks : null);
    if (deferred) setShownDeferredAddresses(editor, deferred);
    return;
  }
  const held = { levels: [{ parent: editor, holder }], lastEdit: -Infinity };
  moveHeldBlocks(editor, held, FIRST_SHOWN_CHARS);
  if (deferred) setShownDeferredAddresses(editor, deferred);
  if (held.levels.length === 0) return;
  setHeldBlocks(editor, held);
  requestAnimationFrame(() => showHeldBlocks(editor, MIN_BLOCK_BATCH_CHARS));
}

// Long addresses are put in a few a frame, at least one, for at most this long: each is parsed as
// an address and its image looked up, which took ten milliseconds and more for an image of a few
// hundred kilobytes. The first go in once the document's first frame is on screen: put in with
// it, three of them made that frame, which lays out and paints the editor, longer than 100 ms.
const DEFERRED_ADDRESSES_STEP_MS = 12;

// `holder.innerHTML = markup`, with long addresses parsed as short stand-ins. Gives null, or
// { elements, addresses }: the elements whose src is to be each address, which the caller puts
// in (those shown at once, the others a few a frame).
function parseMarkupInto(holder, markup) {
  if (markup.length < LARGE_DOCUMENT_CHARS) {
    holder.innerHTML = markup;
    return null;
  }
  const deferred = { standIn: addressStandIn(), elements: [], addresses: [] };
  parseMarkupDeferringAddresses(holder, markup, deferred);
  return deferred.elements.length ? deferred : null;
}

// The addresses go in from the frame after the editor's first, in the document's order, so the
// images at the top come first (setDeferredAddressesInSteps), unless a reader of the markup
// comes first.
function setShownDeferredAddresses(editor, deferred) {
  const { elements, addresses } = deferred;
  const held = { elements, addresses, next: 0 };
  deferAddresses(held);
  requestAnimationFrame(() => setTimeout(() => setDeferredAddressesInSteps(editor, held), 0));
}

export function setDeferredAddressesInSteps(editor, deferred) {
  if (!addressesDeferred(deferred)) return;
  // A document no longer shown gets the rest at once if its markup may still be read (an edit
  // of it waits to be stored); else its editor is never read again, and the tab's content stands.
  if (!editor.isConnected && pendingEdit?.editor !== editor) {
    stopDeferringAddresses(deferred);
    return;
  }
  const stepEnd = editor.isConnected ? performance.now() + DEFERRED_ADDRESSES_STEP_MS : Infinity;
  const { elements, addresses } = deferred;
  do {
    elements[deferred.next].setAttribute('src', addresses[deferred.next]);
    deferred.next++;
  } while (deferred.next < elements.length && performance.now() < stepEnd);
  if (deferred.next < elements.length) requestAnimationFrame(() => setDeferredAddressesInSteps(editor, deferred));
  else stopDeferringAddresses(deferred);
}

// Moves about `chars` characters' worth of held blocks into place, deepest level first.
function moveHeldBlocks(editor, held, chars) {
  const settle = blocksMoving(editor, 'held');
  let moved = 0;
  while (moved < chars && held.levels.length > 0) {
    const level = held.levels[held.levels.length - 1];
    const block = level.holder.firstChild;
    if (!block) {
      held.levels.pop();
      continue;
    }
    const size = block.textContent.length;
    if (wrapsLargeBlocks(block, 2 * chars, size)) {
      const copy = block.cloneNode(false);
      level.parent.append(copy);
      block.remove();
      held.levels.push({ parent: copy, holder: block });
      continue;
    }
    moved += size;
    level.parent.append(block);
  }
  settle();
  return moved;
}

// Held blocks wait, as they do while the user types (find reads the document in steps, and
// blocks moving under it would be read twice or not at all).
export function pauseShowingHeldBlocks(editor) {
  const held = heldBlocksOf(editor);
  if (held) held.lastEdit = Math.max(held.lastEdit, performance.now());
}

// Moves about `chars` characters' worth of held blocks into the editor and lays them out,
// then sizes the next batch to the time this one took. Each layout also places every block
// already shown, so batches do not get smaller than a floor.
export function showHeldBlocks(editor, chars) {
  const held = heldBlocksOf(editor);
  if (!held || !editor.isConnected) return;
  const sinceEdit = performance.now() - held.lastEdit;
  if (sinceEdit < HELD_BLOCKS_TYPING_PAUSE_MS) {
    setTimeout(
      () => requestAnimationFrame(() => showHeldBlocks(editor, chars)),
      HELD_BLOCKS_TYPING_PAUSE_MS - sinceEdit,
    );
    return;
  }
  if (!heldLevelsIntact(held)) {
    releaseHeldBlocks(editor);
    return;
  }
  const started = performance.now();
  const moved = moveHeldBlocks(editor, held, chars);
  if (held.levels.length === 0) {
    forgetHeldBlocks(editor);
    return;
  }
  void editor.offsetHeight;
  const elapsed = Math.max(1, performance.now() - started);
  const next = Math.min(2 * chars, Math.max(MIN_BLOCK_BATCH_CHARS, (moved * BLOCK_BATCH_BUDGET_MS) / elapsed));
  requestAnimationFrame(() => showHeldBlocks(editor, next));
}

// Moves held blocks into the editor, in order, until `node` is there (find goes to a match in
// a block not shown yet); the batches shown each frame go on after it.
export function showHeldBlocksThrough(editor, node) {
  const held = heldBlocksOf(editor);
  if (!held) return;
  if (!heldLevelsIntact(held)) return releaseHeldBlocks(editor);
  while (held.levels.length > 0 && !editor.contains(node)) moveHeldBlocks(editor, held, MIN_BLOCK_BATCH_CHARS);
  if (held.levels.length === 0) forgetHeldBlocks(editor);
}

// TEMPORARY, for the test bridge of app.js: lets a test replace fillLargeEditor.
export function replaceFillLargeEditorForTests(value) {
  // eslint-disable-next-line no-func-assign
  fillLargeEditor = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace setDeferredAddressesInSteps.
export function replaceSetDeferredAddressesInStepsForTests(value) {
  // eslint-disable-next-line no-func-assign
  setDeferredAddressesInSteps = value;
}
