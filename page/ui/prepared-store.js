// The documents made ready before an editor shows them (prepared-documents.js), kept for the
// editor that takes their nodes and for the sanitizer, which knows their markup sanitized.

const PREPARED_DOCUMENTS_KEPT = 4;

// { source, html, nodes, chunks, wrapsLarge, deferred }: the markup as read, as sanitized, a
// holder of the nodes parsed from it until an editor takes them (then null), the chunks a
// document window holds them in (see addToWindowChunks), whether a top-level node of them wraps
// large blocks (see fillLargeEditor), and the long addresses (images) its nodes were parsed
// without, for the editor to put in (see parseMarkupDeferringAddresses). The last made come
// first.
export let preparedDocuments = [];

// Keeps a document made ready, in place of one made before of the same source.
export function keepPreparedDocument(entry) {
  const others = preparedDocuments.filter((kept) => kept.source !== entry.source);
  preparedDocuments = [entry, ...others].slice(0, PREPARED_DOCUMENTS_KEPT);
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
