// A large document is sanitized and parsed a piece of markup at a time (markupPieces cuts the
// pieces) before its editor is filled, so that the page paints and Cancel is heard between steps;
// at once, the sanitizer took over half a second for 2 MB of markup and the parser a tenth. An
// open does it before the tab is made; a tab shown again (after an edit, a switch, a restore)
// does it while its editor waits. The sanitizer's answer is kept for the next time the same
// markup is shown, when only the parsing is done again.

import { isOpenedText, preformattedPieceStretches, preformattedTextStretches } from '../core/document-markup.js';
import { markupPieces } from '../core/markup-pieces.js';
import { LARGE_DOCUMENT_CHARS } from '../core/size-limits.js';
import { sanitizedMarkup, vouchedMarkup } from './sanitizer.js';
import {
  addToWindowChunks,
  addressStandIn,
  holdsLargeWrapper,
  parseMarkupDeferringAddresses,
  preformattedBlocks,
  splitLongPreformattedBlocks,
} from './markup-nodes.js';
import { keepPreparedDocument, preparedMarkup } from './prepared-store.js';

export { preparedDocuments } from './prepared-store.js';

const PREPARED_PIECE_CHARS = 16 * 1024;
const PREPARED_TEXT_CHARS = 256 * 1024;
const PREPARED_STEP_MS = 16;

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
  keepPreparedDocument({ source, html, nodes, chunks, wrapsLarge, deferred });
  return true;
}

// Whether an opened tab's content is worth preparing.
export function needsPreparing(content) {
  return typeof content === 'string' && content.length >= LARGE_DOCUMENT_CHARS;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace prepareLargeDocument.
export function replacePrepareLargeDocumentForTests(value) {
  // eslint-disable-next-line no-func-assign
  prepareLargeDocument = value;
}
