// Comma- and tab-separated text as rows of fields, by the record scan's rules (see the record
// store in compact-grid.js): one reader for every size of file.

import {
  compactGridFromScan,
  continueRecordScan,
  readStoredRecord,
  startRecordScan,
  utf8Bytes,
} from './compact-grid.js';

export function parseDelimitedText(text, delim) {
  const bytes = utf8Bytes(text);
  const scan = startRecordScan(bytes, delim);
  continueRecordScan(scan, bytes.length);
  const store = { bytes, delim, starts: scan.starts, fieldCounts: scan.fieldCounts, scanned: scan.count };
  const rows = new Array(scan.count);
  for (let r = 0; r < scan.count; r++) {
    const fields = new Array(scan.fieldCounts[r]);
    fields.length = readStoredRecord(store, r, fields);
    rows[r] = fields;
  }
  return rows;
}

// The grid of a whole text, read in one go (opening reads large texts in steps instead).
export function delimitedTextToGrid(text, delim) {
  return delimitedBytesToGrid(utf8Bytes(text), delim);
}

// The same from UTF-8 bytes.
export function delimitedBytesToGrid(bytes, delim) {
  const scan = startRecordScan(bytes, delim);
  continueRecordScan(scan, bytes.length);
  return compactGridFromScan(scan);
}
