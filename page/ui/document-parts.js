// A large document is also kept in parts: runs of consecutive top-level nodes of its editor (the
// blocks on screen, then those still held, see large-documents.js), of about DOCUMENT_PART_CHARS
// characters each, cut before a block. A part's markup and its word count are worked out once and
// kept until an edit reaches one of its nodes, so storing the document, counting its words and
// keeping its draft take time in proportion to what changed, not to the document's size. A part
// that changes becomes a new part with a new id: a draft stores each id's markup once.

import { BLOCK_ELEMENTS, documentText } from '../core/document-text.js';
import { countWordsInText } from '../core/word-count.js';
import { registerView } from './views.js';
import { countWords, showWordCount } from './status-bar.js';
import { liveEditor } from './rich-editor.js';
import {
  editorMarkup,
  heldBlocks,
  heldLevelsIntact,
  releaseHeldBlocks,
  settleDeferredAddresses,
} from './large-documents.js';
import { isWindowedEditor, windowHeldNodes } from './document-window.js';

const DOCUMENT_PART_CHARS = 1 << 14;
// Counting words of parts not counted yet runs in slices of this long, a slice per frame.
const WORD_COUNT_SLICE_MS = 8;

let nextDocumentPartId = 1;
// editor -> { tab, parts, partOf (node -> part), changed (parts an edit reached), stale (the
// editor's top-level nodes changed since the parts were worked out), observer, counting (the
// frame request of a word count under way), countDelay (the timer of a first count) }
export const documentPartTrackers = new WeakMap();

export function trackDocumentParts(editor, tab) {
  if (documentPartTrackers.has(editor)) return;
  const tracker = {
    tab,
    parts: [],
    partOf: new WeakMap(),
    changed: new Set(),
    stale: true,
    counting: null,
    countDelay: 0,
  };
  tracker.observer = new MutationObserver((records) => noteChangedParts(tracker, editor, records));
  tracker.observer.observe(editor, { subtree: true, childList: true, characterData: true, attributes: true });
  documentPartTrackers.set(editor, tracker);
}

// The tracker of the editor on screen when it shows `tab`, else null.
registerView('document', {
  contentParts: (tab) => liveDocumentParts(tab) && currentDocumentParts(liveEditor),
  countWordsLater(tab) {
    const tracker = liveDocumentParts(tab);
    if (tracker) countDocumentWordsLater(tracker);
    return Boolean(tracker);
  },
});

function liveDocumentParts(tab) {
  const tracker = liveEditor && documentPartTrackers.get(liveEditor);
  return tracker && tracker.tab === tab && liveEditor.isConnected ? tracker : null;
}

// An edit inside a top-level node changes that node's part; a top-level node taken out changes
// the part it was in. Nodes put in are either new (in no part yet) or held blocks moving into
// place, whose parts stay as they were.
function noteChangedParts(tracker, editor, records) {
  for (const record of records) {
    if (record.target === editor) {
      if (record.type === 'childList') tracker.stale = true;
      for (const node of record.removedNodes) noteChangedNode(tracker, node);
      continue;
    }
    let node = record.target;
    while (node && node.parentNode !== editor) node = node.parentNode;
    if (node) noteChangedNode(tracker, node);
  }
}

function noteChangedNode(tracker, node) {
  const part = tracker.partOf.get(node);
  if (part) tracker.changed.add(part);
}

// The document's top-level nodes in order, or null while blocks are held at more than one level
// (their markup then goes inside an element, see editorMarkup).
function documentNodes(editor) {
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

// Before the document window moves blocks in or out of the editor: the edits noted so far count,
// and the moves that follow are none. Returns what to call once they are done.
export function documentPartsBeforeMove(editor) {
  const tracker = documentPartTrackers.get(editor);
  if (!tracker) return () => {};
  noteChangedParts(tracker, editor, tracker.observer.takeRecords());
  return () => {
    tracker.observer.takeRecords();
    tracker.stale = true;
  };
}

// The parts of the editor's document as it is now (or null, see documentNodes). Unchanged parts
// are kept; the nodes between them are cut into new parts.
export function currentDocumentParts(editor) {
  const tracker = documentPartTrackers.get(editor);
  if (!tracker) return null;
  noteChangedParts(tracker, editor, tracker.observer.takeRecords());
  if (!tracker.stale) return renewChangedParts(tracker);
  const nodes = documentNodes(editor);
  if (!nodes) return null;
  const parts = [];
  let i = 0;
  while (i < nodes.length) {
    const kept = keptPartAt(tracker, nodes, i);
    if (kept) {
      parts.push(kept);
      i += kept.nodes.length;
      continue;
    }
    const start = i;
    let chars = 0;
    do {
      chars += nodeChars(nodes[i]);
      i++;
    } while (
      i < nodes.length &&
      !(chars >= DOCUMENT_PART_CHARS && startsBlock(nodes[i])) &&
      !keptPartAt(tracker, nodes, i)
    );
    const part = { id: nextDocumentPartId++, nodes: nodes.slice(start, i), markup: null, words: null };
    for (const node of part.nodes) tracker.partOf.set(node, part);
    parts.push(part);
  }
  tracker.changed.clear();
  tracker.parts = parts;
  tracker.stale = false;
  return parts;
}

// Typing within blocks leaves the top-level nodes as they were: each part an edit reached becomes
// a new part of the same nodes, and nothing else is looked at.
function renewChangedParts(tracker) {
  if (tracker.changed.size === 0) return tracker.parts;
  tracker.parts = tracker.parts.map((part) => {
    if (!tracker.changed.has(part)) return part;
    const renewed = { id: nextDocumentPartId++, nodes: part.nodes, markup: null, words: null };
    for (const node of renewed.nodes) tracker.partOf.set(node, renewed);
    return renewed;
  });
  tracker.changed.clear();
  return tracker.parts;
}

// The unchanged part whose nodes start at nodes[i], in the same order, or null.
function keptPartAt(tracker, nodes, i) {
  const part = tracker.partOf.get(nodes[i]);
  if (!part || part.nodes[0] !== nodes[i] || tracker.changed.has(part)) return null;
  if (i + part.nodes.length > nodes.length) return null;
  for (let k = 1; k < part.nodes.length; k++) if (nodes[i + k] !== part.nodes[k]) return null;
  return part;
}

// A node's length in characters; a block of one text (an opened text file's) is measured
// without copying its text.
export function nodeChars(node) {
  const only = node.firstChild;
  if (only && only === node.lastChild && only.nodeType === Node.TEXT_NODE) return only.length;
  return node.nodeType === Node.TEXT_NODE ? node.length : node.textContent.length;
}

export const startsBlock = (node) => node.nodeType === Node.ELEMENT_NODE && BLOCK_ELEMENTS.has(node.localName);

export function documentPartMarkup(part) {
  settleDeferredAddresses();
  if (part.markup === null) part.markup = part.nodes.map(nodeMarkup).join('');
  return part.markup;
}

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

// Parts are cut before blocks, and blocks separate words: the document's count is the sum.
function documentPartWords(part) {
  if (part.words === null) {
    part.words = countWordsInText(documentText({ nodeType: 11, childNodes: part.nodes }));
  }
  return part.words;
}

export function documentPartsMarkup(parts) {
  return parts.map(documentPartMarkup).join('');
}

// Shows the word count of the live editor's document once every part is counted, counting the
// parts not counted yet a slice per frame. Until then the field keeps its last count. The first
// count finds the parts, which measures every node of the document: it waits a moment, so that it
// lands in none of the frames that first show the document.
const FIRST_WORD_COUNT_DELAY_MS = 150;

function countDocumentWordsLater(tracker) {
  if (tracker.counting !== null) cancelAnimationFrame(tracker.counting);
  clearTimeout(tracker.countDelay);
  const editor = liveEditor;
  const step = () => {
    tracker.counting = null;
    if (editor !== liveEditor || !editor.isConnected) return;
    const parts = currentDocumentParts(editor);
    if (!parts) {
      showWordCount(tracker.tab, countWords(editorMarkup(editor)));
      return;
    }
    const sliceEnd = performance.now() + WORD_COUNT_SLICE_MS;
    let words = 0;
    for (const part of parts) {
      if (part.words === null && performance.now() > sliceEnd) {
        tracker.counting = requestAnimationFrame(step);
        return;
      }
      words += documentPartWords(part);
    }
    showWordCount(tracker.tab, words);
  };
  if (tracker.parts.length > 0) tracker.counting = requestAnimationFrame(step);
  else
    tracker.countDelay = setTimeout(() => (tracker.counting = requestAnimationFrame(step)), FIRST_WORD_COUNT_DELAY_MS);
}
