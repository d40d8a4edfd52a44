// The markup of a document's nodes, and the nodes of its markup, as the editor and the readers
// of a large document need them: functions of nodes and text only, which keep no editor's state.

import { BLOCK_ELEMENTS } from '../core/document-text.js';

// The markup of the editor, or of any node of a document, is written by these, never by
// innerHTML or outerHTML alone: the engine writes a text's leading line break straight after the
// start tag of <pre> (or <textarea>, <listing>), where the parser drops it when the markup is read
// back, so an opened text file that starts with an empty line lost it with its first edit. Such
// a break is written twice here, as the parser expects.
const LEADING_BREAK_ELEMENTS = 'pre, textarea, listing';

// Whether the parser would drop the first line break of an element's markup.
function losesLeadingBreak(element) {
  let first = element.firstChild;
  while (first && first.nodeType === Node.TEXT_NODE && first.data === '') first = first.nextSibling;
  return first !== null && first.nodeType === Node.TEXT_NODE && first.data.charCodeAt(0) === 10;
}

// Whether such an element is inside `node` (an element, a fragment or a holder), or is `node`.
function holdsLosingBreak(node, self) {
  if (self && node.matches(LEADING_BREAK_ELEMENTS) && losesLeadingBreak(node)) return true;
  for (const element of node.querySelectorAll(LEADING_BREAK_ELEMENTS)) if (losesLeadingBreak(element)) return true;
  return false;
}

// The markup of a node's children, as its innerHTML would be without the fault.
export function childrenMarkup(node) {
  if (!holdsLosingBreak(node, false)) return node.innerHTML;
  return Array.from(node.childNodes, nodeMarkup).join('');
}

// A node's markup as the editor's innerHTML writes it (see childrenMarkup).
export function nodeMarkup(node) {
  if (node.nodeType === Node.ELEMENT_NODE) {
    if (!holdsLosingBreak(node, true)) return node.outerHTML;
    // Only elements that hold text are opened up; none of them is void or of raw text.
    const shell = node.cloneNode(false).outerHTML;
    const endTag = shell.lastIndexOf('</');
    const doubled = node.matches(LEADING_BREAK_ELEMENTS) && losesLeadingBreak(node) ? '\n' : '';
    return shell.slice(0, endTag) + doubled + Array.from(node.childNodes, nodeMarkup).join('') + shell.slice(endTag);
  }
  if (node.nodeType === Node.TEXT_NODE) return serializedText(node.data);
  if (node.nodeType === Node.COMMENT_NODE) return '<!--' + node.data + '-->';
  return '';
}

const SERIALIZED_TEXT_ESCAPES = { '&': '&amp;', '\u00a0': '&nbsp;', '<': '&lt;', '>': '&gt;' };
const serializedText = (text) => text.replace(/[&\u00a0<>]/g, (char) => SERIALIZED_TEXT_ESCAPES[char]);

// A node's length in characters; a block of one text (an opened text file's) is measured
// without copying its text.
export function nodeChars(node) {
  const only = node.firstChild;
  if (only && only === node.lastChild && only.nodeType === Node.TEXT_NODE) return only.length;
  return node.nodeType === Node.TEXT_NODE ? node.length : node.textContent.length;
}

export const startsBlock = (node) => node.nodeType === Node.ELEMENT_NODE && BLOCK_ELEMENTS.has(node.localName);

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

// Batches of held blocks are never smaller than this (large-documents.js).
export const MIN_BLOCK_BATCH_CHARS = 12000;

// Whether a top-level node of `holder` is shown a batch at a time rather than in a window.
export function holdsLargeWrapper(holder) {
  return Array.from(holder.children).some((block) => wrapsLargeBlocks(block, 2 * MIN_BLOCK_BATCH_CHARS));
}

// Whether a block is larger than `chars` and made of blocks it could be shown a part at a time by.
export function wrapsLargeBlocks(block, chars, size) {
  if (block.childElementCount <= 1 || UNSPLIT_ELEMENTS.has(block.localName)) return false;
  return (size ?? block.textContent.length) > chars;
}

// Addresses (data: of images, mostly) from this length on are put in after the markup is parsed:
// the parser reads and copies every character of an attribute, and a document's megabytes of
// images held the page for most of a second.
const DEFERRED_ADDRESS_CHARS = 4096;
const DEFERRED_ADDRESS_START = ' src="data:';
const BLANK_IMAGE_ADDRESS = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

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

// A large document's window holds blocks out of the editor in chunks of about this many
// characters (document-window.js).
export const WINDOW_CHUNK_CHARS = 6000;

// Adds a document's next top-level node to the chunks it is held in (see openDocumentWindow).
export function addToWindowChunks(chunks, node) {
  let chunk = chunks[chunks.length - 1];
  if (!chunk || (chunk.chars >= WINDOW_CHUNK_CHARS && startsBlock(node))) {
    chunk = { count: 0, chars: 0, height: 0, measured: false, edited: false };
    chunks.push(chunk);
  }
  chunk.count++;
  chunk.chars += nodeChars(node);
}
