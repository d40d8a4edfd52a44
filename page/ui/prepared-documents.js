// A large document is sanitized and parsed a piece of markup at a time (markupPieces cuts the
// pieces) before its editor is filled, so that the page paints and Cancel is heard between steps;
// at once, the sanitizer took over half a second for 2 MB of markup and the parser a tenth. An
// open does it before the tab is made; a tab shown again (after an edit, a switch, a restore)
// does it while its editor waits. The sanitizer's answer is kept for the next time the same
// markup is shown, when only the parsing is done again.

import { isOpenedText, preformattedPieceStretches, preformattedTextStretches } from '../core/document-markup.js';
import { markupPieces } from '../core/markup-pieces.js';
import { sanitizedMarkup, vouchedMarkup } from './sanitizer.js';
import {
  LARGE_DOCUMENT_CHARS,
  addressStandIn,
  holdsLargeWrapper,
  parseMarkupDeferringAddresses,
  preformattedBlocks,
  splitLongPreformattedBlocks,
} from './large-documents.js';
import { addToWindowChunks } from './document-window.js';

const PREPARED_PIECE_CHARS = 16 * 1024;
const PREPARED_TEXT_CHARS = 256 * 1024;
const PREPARED_STEP_MS = 16;
const PREPARED_DOCUMENTS_KEPT = 4;

// { source, html, nodes, chunks, wrapsLarge, deferred }: the markup as read, as sanitized, a
// holder of the nodes parsed from it until an editor takes them (then null), the chunks a
// document window holds them in (see addToWindowChunks), whether a top-level node of them wraps
// large blocks (see fillLargeEditor), and the long addresses (images) its nodes were parsed
// without, for the editor to put in (see parseMarkupDeferringAddresses). The last made come
// first.
export let preparedDocuments = [];

// Resolves to whether `source` was made ready; false once `isCancelled()`. Markup a reader
// vouched for, or sanitized before, is only parsed; an opened text file's is made into blocks
// from its text, as fillLargeEditor makes them: from `textPieces`, the text's pieces, when the
// reader gives them (its markup is then never read whole, see preformattedHtmlInSteps).
export async function prepareLargeDocument(source, pause, isCancelled, textPieces = undefined) {
  const isText = textPieces !== undefined || isOpenedText(source);
  const known = isText || source === vouchedMarkup ? source : preparedMarkup(source);
  const sanitized = [];
  const nodes = document.createElement('div');
  const chunks = [];
  const add = (made) => {
    for (const node of made) addToWindowChunks(chunks, node);
    nodes.append(...made);
  };
  let wrapsLarge = false;
  const deferred = { standIn: addressStandIn(), elements: [], addresses: [] };
  let stepStart = performance.now();
  let read = 0;
  let pieces;
  if (textPieces !== undefined) pieces = preformattedPieceStretches(textPieces, PREPARED_TEXT_CHARS);
  else if (isText) pieces = preformattedTextStretches(source, PREPARED_TEXT_CHARS);
  else pieces = markupPieces(known ?? source, PREPARED_PIECE_CHARS);
  for (const piece of pieces) {
    if (isText) {
      add(preformattedBlocks(piece));
    } else {
      const html = known === null ? sanitizedMarkup(piece) : piece;
      if (known === null) sanitized.push(html);
      const part = document.createElement('div');
      parseMarkupDeferringAddresses(part, html, deferred);
      splitLongPreformattedBlocks(part);
      wrapsLarge ||= holdsLargeWrapper(part);
      add(Array.from(part.childNodes));
    }
    read += piece.length;
    if (performance.now() - stepStart > PREPARED_STEP_MS) {
      await pause(Math.min(1, read / (known ?? source).length));
      if (isCancelled()) return false;
      stepStart = performance.now();
    }
  }
  const html = known ?? sanitized.join('');
  const others = preparedDocuments.filter((entry) => entry.source !== source);
  preparedDocuments = [{ source, html, nodes, chunks, wrapsLarge, deferred }, ...others].slice(
    0,
    PREPARED_DOCUMENTS_KEPT,
  );
  return true;
}

// Whether an opened tab's content is worth preparing.
export function needsPreparing(content) {
  return typeof content === 'string' && content.length >= LARGE_DOCUMENT_CHARS;
}

// The sanitized markup of `source` when it was prepared, else null.
export function preparedMarkup(source) {
  const prepared = preparedDocuments.find((entry) => entry.source === source);
  return prepared ? prepared.html : null;
}

// { html, nodes, chunks, wrapsLarge, deferred } of `source` when its nodes are ready, once; else
// null.
export function takePreparedDocument(source) {
  const prepared = preparedDocuments.find((entry) => entry.source === source && entry.nodes);
  if (!prepared) return null;
  const { html, nodes, chunks, wrapsLarge, deferred } = prepared;
  prepared.nodes = null;
  prepared.chunks = null;
  prepared.deferred = null;
  return { html, nodes, chunks, wrapsLarge, deferred };
}

// TEMPORARY, for the test bridge of app.js: lets a test replace prepareLargeDocument.
export function replacePrepareLargeDocumentForTests(value) {
  // eslint-disable-next-line no-func-assign
  prepareLargeDocument = value;
}
