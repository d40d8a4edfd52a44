// Reads a large comma- or tab-separated file away from the page's main thread, finding its
// records as the bytes arrive (see opening.js, readFileInWorker). Started from a blob: address
// that imports this file, bundled with the page's files it uses.
//
// Message in: { file, delim, progressBytes, pieceBytes }.
// Messages out: { length } now and then; at the end { done, bytes, length, scan } or { failed }.

import { releasePiece } from '../core/text-file.js';
import { arrivedScan, continueArrivingScan, longRecordsShown, startArrivingScan } from '../core/compact-grid.js';

self.onmessage = async ({ data: { file, delim, progressBytes, pieceBytes } }) => {
  try {
    // A file that grew since it was chosen is read as far as it was then; one cut short ends
    // where its bytes end.
    const bytes = new Uint8Array(file.size);
    const arriving = startArrivingScan(bytes, delim);
    const readPiece = (at) => file.slice(at, Math.min(bytes.length, at + pieceBytes)).arrayBuffer();
    let next = bytes.length > 0 ? readPiece(0) : null;
    let length = 0;
    let told = 0;
    while (next) {
      const piece = new Uint8Array(await next);
      const at = length + piece.length;
      next = piece.length > 0 && at < bytes.length ? readPiece(at) : null;
      bytes.set(piece, length);
      releasePiece(piece);
      length = at;
      continueArrivingScan(arriving, length);
      if (length - told >= progressBytes) {
        self.postMessage({ length });
        told = length;
      }
    }
    const scan = arrivedScan(arriving, length);
    // The record offsets go over as they are, without a copy: a copy of a million rows' took
    // 8 MB of fresh memory at the open's peak. Only offsets mostly unused (a few long records)
    // are cut to their count first.
    const fitted = (offsets) => (2 * scan.count < offsets.length ? offsets.slice(0, scan.count) : offsets);
    const found = scan && {
      ...scan,
      shownRecords: longRecordsShown(scan),
      bytes: null,
      bom: bytes.length - scan.bytes.length,
      starts: fitted(scan.starts),
      fieldCounts: fitted(scan.fieldCounts),
    };
    const moved = [bytes.buffer].concat(found ? [found.starts.buffer, found.fieldCounts.buffer] : []);
    self.postMessage({ done: true, bytes, length, scan: found }, moved);
  } catch (error) {
    self.postMessage({ failed: String(error) });
  }
};
