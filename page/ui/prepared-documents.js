// A large document read from a file is sanitized and parsed a piece of markup at a time before
// its tab is made (markupPieces cuts the pieces), so that the page paints and Cancel is heard
// between steps; at once, the sanitizer took over half a second for 2 MB of markup and the
// parser a tenth. The editor then takes the nodes made, and the sanitizer's answer for the same
// markup is the one kept here, for the next time the tab is shown.
const PREPARED_PIECE_CHARS = 32 * 1024;
const PREPARED_STEP_MS = 25;
const PREPARED_DOCUMENTS_KEPT = 4;

// { source, html, nodes }: the markup as read, as sanitized, and a holder of the nodes parsed
// from it until the editor takes them. The last made come first.
let preparedDocuments = [];

// Resolves to whether `source` was made ready; false once `isCancelled()`. Markup a reader
// vouched for is only parsed.
async function prepareLargeDocument(source, pause, isCancelled) {
  const trusted = source === vouchedMarkup;
  const sanitized = [];
  const nodes = document.createElement('div');
  let stepStart = performance.now();
  let read = 0;
  for (const piece of markupPieces(source, PREPARED_PIECE_CHARS)) {
    const html = trusted ? piece : DOMPurify.sanitize(piece, SANITIZER_SETTINGS);
    sanitized.push(html);
    nodes.insertAdjacentHTML('beforeend', html);
    read += piece.length;
    if (performance.now() - stepStart > PREPARED_STEP_MS) {
      await pause(read / source.length);
      if (isCancelled()) return false;
      stepStart = performance.now();
    }
  }
  const html = trusted ? source : sanitized.join('');
  preparedDocuments = [{ source, html, nodes }, ...preparedDocuments].slice(0, PREPARED_DOCUMENTS_KEPT);
  return true;
}

// Whether an opened tab's content is worth preparing.
function needsPreparing(content) {
  return typeof content === 'string' && content.length >= LARGE_DOCUMENT_CHARS && !isPlainPreformatted(content);
}

// The sanitized markup of `source` when it was prepared, else null.
function preparedMarkup(source) {
  const prepared = preparedDocuments.find((entry) => entry.source === source);
  return prepared ? prepared.html : null;
}

// The nodes parsed from sanitized `html`, the first time they are asked for; else null.
function takePreparedNodes(html) {
  const prepared = preparedDocuments.find((entry) => entry.html === html && entry.nodes);
  if (!prepared) return null;
  const { nodes } = prepared;
  prepared.nodes = null;
  return nodes;
}
