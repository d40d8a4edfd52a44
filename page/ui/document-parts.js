// A large document is also kept in parts: runs of consecutive top-level nodes of its editor (the
// blocks on screen, then those still held, see large-documents.js), of about DOCUMENT_PART_CHARS
// characters each, cut before a block. A part's markup and its word count are worked out once and
// kept until an edit reaches one of its nodes, so storing the document, counting its words and
// keeping its draft take time in proportion to what changed, not to the document's size. A part
// that changes becomes a new part with a new id: a draft stores each id's markup once.

import { documentText } from '../core/document-text.js';
import { countWordsInText } from '../core/word-count.js';
import { registerView } from './views.js';
import { countWords, showWordCount } from './status-bar.js';
import { liveEditor } from './live-editor.js';
import { nodeChars, nodeMarkup, startsBlock } from './markup-nodes.js';
import {
  documentNodes,
  editorMarkup,
  keepPartsWith,
  onBlocksMove,
  settleDeferredAddresses,
} from './document-blocks.js';

const DOCUMENT_PART_CHARS = 1 << 14;
// Counting words of parts not counted yet runs in slices of this long, a slice per frame.
const WORD_COUNT_SLICE_MS = 8;

let nextDocumentPartId = 1;
// editor -> { tab, parts, partOf (node -> part), changed (parts an edit reached), stale (the
// editor's top-level nodes changed since the parts were worked out), observer, counting (the
// frame request of a word count under way), countDelay (the timer of a first count) }
const documentPartTrackers = new WeakMap();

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

// Before the document window moves blocks in or out of the editor, or held blocks are replaced:
// the edits noted so far count, and the moves that follow are none. (Held blocks shown a batch at
// a time are new top-level nodes to the parts, which are found again.)
onBlocksMove((editor, kind) => {
  const tracker = documentPartTrackers.get(editor);
  if (!tracker || kind === 'held') return null;
  noteChangedParts(tracker, editor, tracker.observer.takeRecords());
  return () => {
    tracker.observer.takeRecords();
    tracker.stale = true;
  };
});

// Whether the editor's document is kept in parts.
export const keptInParts = (editor) => documentPartTrackers.has(editor);

// The parts of the editor's document as it is now (or null, see documentNodes). Unchanged parts
// are kept; the nodes between them are cut into new parts.
function currentDocumentParts(editor) {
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

export function documentPartMarkup(part) {
  settleDeferredAddresses();
  if (part.markup === null) part.markup = part.nodes.map(nodeMarkup).join('');
  return part.markup;
}

// Parts are cut before blocks, and blocks separate words: the document's count is the sum.
function documentPartWords(part) {
  if (part.words === null) {
    part.words = countWordsInText(documentText({ nodeType: 11, childNodes: part.nodes }));
  }
  return part.words;
}

function documentPartsMarkup(parts) {
  return parts.map(documentPartMarkup).join('');
}

keepPartsWith({ partsOf: currentDocumentParts, markupOf: documentPartsMarkup });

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
