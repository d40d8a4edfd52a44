// Rich-text documents from this size on are handled with care for their size: they are kept in
// parts (document-parts.js), their words are counted once typing pauses, and their markup is
// put together only when something reads the tab's content; they are shown a part at a time;
// long preformatted blocks are cut into smaller ones. Every reader of a tab's content stores a
// pending edit first (getActiveTab, closing, leaving the page, drafts), so a tab's content
// always is the document as the user sees it.

import { isOpenedText, preformattedTextStretches } from '../core/document-markup.js';
import { registerView } from './views.js';
import { activeTabId } from './state.js';
import { updateStatus } from './status-bar.js';
import { liveEditor } from './rich-editor.js';
import { childrenMarkup, currentDocumentParts, documentPartTrackers, documentPartsMarkup } from './document-parts.js';
import { isWindowedEditor, openDocumentWindow, windowHolders } from './document-window.js';
import { keepTextMapAcrossMove } from './find-bar.js';

export const LARGE_DOCUMENT_CHARS = 100000;
const EDIT_STORE_DELAY_MS = 250;

export let pendingEdit = null;

export function deferEditStore(tab, editor) {
  if (pendingEdit && pendingEdit.editor !== editor) storePendingEdit();
  if (pendingEdit) clearTimeout(pendingEdit.timer);
  pendingEdit = { tab, editor, timer: setTimeout(onEditPause, EDIT_STORE_DELAY_MS) };
  const held = heldBlocks.get(editor);
  if (held) held.lastEdit = performance.now();
}

// Typing paused: a document kept in parts only needs its word count brought up to date.
function onEditPause() {
  if (!pendingEdit) return;
  const { tab, editor } = pendingEdit;
  if (!documentPartTrackers.has(editor)) storePendingEdit();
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

// WebKit lays out a whole block again on every keystroke in it, which takes seconds in a
// preformatted block of megabytes (an opened text file). The editor shows such a block as
// blocks of about this many characters, cut after line ends; the text stays the same, and so
// does its look, since a block's last line end starts no line of its own.
const PREFORMATTED_BLOCK_CHARS = 4000;

// The texts of the blocks a long preformatted text is shown in; one block when it is short.
function preformattedBlockTexts(text) {
  const blocks = [];
  let start = 0;
  while (text.length - start > 2 * PREFORMATTED_BLOCK_CHARS) {
    let cut = text.indexOf('\n', start + PREFORMATTED_BLOCK_CHARS);
    // No block may begin with a line end: parsing drops an LF that directly follows <pre>,
    // so the stored markup would lose it.
    while (cut >= 0 && text.charCodeAt(cut + 1) === 10) cut++;
    if (cut < 0 || cut + 1 >= text.length) break;
    blocks.push(text.slice(start, cut + 1));
    start = cut + 1;
  }
  blocks.push(text.slice(start));
  return blocks;
}

// The blocks an opened text file's text is shown in.
export function preformattedBlocks(text) {
  const pre = document.createElement('pre');
  pre.setAttribute('style', 'white-space:pre-wrap');
  return preformattedBlockTexts(text).map((blockText) => {
    const block = pre.cloneNode(false);
    block.textContent = blockText;
    return block;
  });
}

export function splitLongPreformattedBlocks(container) {
  for (const pre of container.querySelectorAll('pre')) {
    if (!Array.from(pre.childNodes).every((node) => node.nodeType === Node.TEXT_NODE)) continue;
    const blocks = preformattedBlockTexts(pre.textContent);
    if (blocks.length === 1) continue;
    pre.replaceWith(
      ...blocks.map((blockText) => {
        const block = pre.cloneNode(false);
        block.textContent = blockText;
        return block;
      }),
    );
  }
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
const MIN_BLOCK_BATCH_CHARS = 12000;
// While the user types, batches wait: their layout would delay the keystrokes' frames.
const HELD_BLOCKS_TYPING_PAUSE_MS = 500;
// Elements whose children are not plain blocks, or whose markup changes with its first child.
const UNSPLIT_ELEMENTS = new Set([
  'pre',
  'textarea',
  'listing',
  'template',
  'script',
  'style',
  'select',
  'svg',
  'math',
]);
export const heldBlocks = new WeakMap();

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
  moveHeldBlocks(held, FIRST_SHOWN_CHARS);
  if (deferred) setShownDeferredAddresses(editor, deferred);
  if (held.levels.length === 0) return;
  heldBlocks.set(editor, held);
  requestAnimationFrame(() => showHeldBlocks(editor, MIN_BLOCK_BATCH_CHARS));
}

// Addresses (data: of images, mostly) from this length on are put in after the markup is parsed:
// the parser reads and copies every character of an attribute, and a document's megabytes of
// images held the page for most of a second.
const DEFERRED_ADDRESS_CHARS = 4096;
const DEFERRED_ADDRESS_START = ' src="data:';
const BLANK_IMAGE_ADDRESS = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

// Long addresses not put in yet, of every editor: { elements, addresses, next } (see
// parseMarkupInto).
export const deferredAddresses = new Set();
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

// A blank image until the address is put in, marked so that nothing of the document can pass
// for it.
export function addressStandIn() {
  return BLANK_IMAGE_ADDRESS + '#nolvi-' + Math.random().toString(36).slice(2) + '-';
}

// `holder.innerHTML = markup`, with each long address parsed as `deferred.standIn` and its number
// in `deferred.addresses`, to which it is added, with its element in `deferred.elements`. Markup
// can be parsed into several holders this way, one piece at a time. Values without quotes or
// entities read the same either way; should a stand-in land anywhere but in an element's src
// (text that reads like an attribute, a comment), the markup is parsed as it is instead.
export function parseMarkupDeferringAddresses(holder, markup, deferred) {
  const { standIn, addresses } = deferred;
  const first = addresses.length;
  // Found by indexOf: a pattern over megabytes of addresses took the engine a second.
  const pieces = [];
  let copied = 0;
  let ampersand = markup.indexOf('&');
  for (let at = markup.indexOf(DEFERRED_ADDRESS_START); at >= 0;) {
    const start = at + DEFERRED_ADDRESS_START.length - 'data:'.length;
    const end = markup.indexOf('"', start);
    if (end < 0) break;
    if (ampersand >= 0 && ampersand < start) ampersand = markup.indexOf('&', start);
    if (end - start >= DEFERRED_ADDRESS_CHARS && (ampersand < 0 || ampersand > end)) {
      pieces.push(markup.slice(copied, start), standIn + addresses.length);
      addresses.push(markup.slice(start, end));
      copied = end;
    }
    at = markup.indexOf(DEFERRED_ADDRESS_START, end);
  }
  if (addresses.length === first) {
    holder.innerHTML = markup;
    return;
  }
  pieces.push(markup.slice(copied));
  holder.innerHTML = pieces.join('');
  const elements = holder.querySelectorAll('[src^="' + standIn + '"]');
  const found = new Array(addresses.length - first).fill(null);
  for (const element of elements) {
    const index = Number(element.getAttribute('src').slice(standIn.length)) - first;
    if (!(index >= 0 && index < found.length) || found[index]) break;
    found[index] = element;
  }
  // Each stand-in in one element's src, once (the parser copies the attributes of some elements
  // it reopens).
  if (elements.length !== found.length || found.includes(null)) {
    addresses.length = first;
    holder.innerHTML = markup;
    return;
  }
  deferred.elements.push(...found);
}

// The addresses go in from the frame after the editor's first, in the document's order, so the
// images at the top come first (setDeferredAddressesInSteps), unless a reader of the markup
// comes first.
function setShownDeferredAddresses(editor, deferred) {
  const { elements, addresses } = deferred;
  const held = { elements, addresses, next: 0 };
  deferredAddresses.add(held);
  requestAnimationFrame(() => setTimeout(() => setDeferredAddressesInSteps(editor, held), 0));
}

export function setDeferredAddressesInSteps(editor, deferred) {
  if (!deferredAddresses.has(deferred)) return;
  // A document no longer shown gets the rest at once if its markup may still be read (an edit
  // of it waits to be stored); else its editor is never read again, and the tab's content stands.
  if (!editor.isConnected && pendingEdit?.editor !== editor) {
    deferredAddresses.delete(deferred);
    return;
  }
  const stepEnd = editor.isConnected ? performance.now() + DEFERRED_ADDRESSES_STEP_MS : Infinity;
  const { elements, addresses } = deferred;
  do {
    elements[deferred.next].setAttribute('src', addresses[deferred.next]);
    deferred.next++;
  } while (deferred.next < elements.length && performance.now() < stepEnd);
  if (deferred.next < elements.length) requestAnimationFrame(() => setDeferredAddressesInSteps(editor, deferred));
  else deferredAddresses.delete(deferred);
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

// Whether a top-level node of `holder` is shown a batch at a time rather than in a window.
export function holdsLargeWrapper(holder) {
  return Array.from(holder.children).some((block) => wrapsLargeBlocks(block, 2 * MIN_BLOCK_BATCH_CHARS));
}

// Whether a block is larger than `chars` and made of blocks it could be shown a part at a time by.
function wrapsLargeBlocks(block, chars, size) {
  if (block.childElementCount <= 1 || UNSPLIT_ELEMENTS.has(block.localName)) return false;
  return (size ?? block.textContent.length) > chars;
}

// Moves about `chars` characters' worth of held blocks into place, deepest level first.
function moveHeldBlocks(held, chars) {
  const settleFind = keepTextMapAcrossMove();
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
  settleFind();
  return moved;
}

// Held blocks wait, as they do while the user types (find reads the document in steps, and
// blocks moving under it would be read twice or not at all).
export function pauseShowingHeldBlocks(editor) {
  const held = heldBlocks.get(editor);
  if (held) held.lastEdit = Math.max(held.lastEdit, performance.now());
}

// Moves about `chars` characters' worth of held blocks into the editor and lays them out,
// then sizes the next batch to the time this one took. Each layout also places every block
// already shown, so batches do not get smaller than a floor.
export function showHeldBlocks(editor, chars) {
  const held = heldBlocks.get(editor);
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
  const moved = moveHeldBlocks(held, chars);
  if (held.levels.length === 0) {
    heldBlocks.delete(editor);
    return;
  }
  void editor.offsetHeight;
  const elapsed = Math.max(1, performance.now() - started);
  const next = Math.min(2 * chars, Math.max(MIN_BLOCK_BATCH_CHARS, (moved * BLOCK_BATCH_BUDGET_MS) / elapsed));
  requestAnimationFrame(() => showHeldBlocks(editor, next));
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

export function editorMarkup(editor) {
  settleDeferredAddresses();
  const parts = currentDocumentParts(editor);
  if (parts) return documentPartsMarkup(parts);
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

// The detached holders of the blocks not shown yet, in the document's order (find reads them).
export function heldBlockHolders(editor) {
  const held = heldBlocks.get(editor);
  return held ? held.levels.map((level) => level.holder).reverse() : [];
}

// Moves held blocks into the editor, in order, until `node` is there (find goes to a match in
// a block not shown yet); the batches shown each frame go on after it.
export function showHeldBlocksThrough(editor, node) {
  const held = heldBlocks.get(editor);
  if (!held) return;
  if (!heldLevelsIntact(held)) return releaseHeldBlocks(editor);
  while (held.levels.length > 0 && !editor.contains(node)) moveHeldBlocks(held, MIN_BLOCK_BATCH_CHARS);
  if (held.levels.length === 0) heldBlocks.delete(editor);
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
