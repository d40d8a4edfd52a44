// Comma- and tab-separated text from a grid. A grid read from a file writes back the file
// itself: records the user did not change are copied exactly as they were (quoting, white space,
// line breaks), and a changed record is written in the file's delimiter and line break with as
// few quotes as RFC 4180 needs, keeping its own number of fields unless an edit reaches past it.
// Rows and columns that only pad the view are never written. Any other grid (a new sheet, a
// native document's) writes its used range.

// Quotes only where RFC 4180 needs them: around a delimiter, a quote or a line break.

import { UTF8_BOM } from './text-file.js';
import { forEachGridRow, gridCellText } from './grid-model.js';
import {
  compactGridRow,
  compactGridStores,
  readStoredRecord,
  recordBodyEnd,
  storedRecordOf,
  storedText,
  storedTextDecoder,
} from './compact-grid.js';

export function csvField(text, delim = ',') {
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === '\n' || c === '\r' || c === delim) return '"' + text.replace(/"/g, '""') + '"';
  }
  return text;
}

// How many of a row's cells hold text: the cells after the last one that does are padding.
export function usedCellCount(row) {
  if (!Array.isArray(row)) return gridCellText(row) === '' ? 0 : 1;
  let used = row.length;
  while (used > 0 && gridCellText(row[used - 1]) === '') used--;
  return used;
}

// Writes the text of a grid in pieces, in order, through `out`: text(string) and
// bytes(UTF-8 bytes). A large grid's text is never built as one string: the records the user did
// not change go out as the file's own bytes.
export function writeGridCsv(grid, out) {
  if (!Array.isArray(grid)) return;
  const store = compactGridStores.get(grid);
  if (store) writeStoredRecords(store, out);
  else writeUsedRange(grid, out);
}

function writeUsedRange(grid, out) {
  let rows = 0;
  let columns = 0;
  forEachGridRow(grid, (row, r) => {
    const used = usedCellCount(row);
    if (used > 0) rows = r + 1;
    if (used > columns) columns = used;
  });
  for (let r = 0; r < rows; r++) {
    const row = r in grid ? grid[r] : [];
    const cells = Array.isArray(row) ? row : [row];
    const fields = [];
    for (let c = 0; c < columns; c++) fields.push(csvField(gridCellText(cells[c]), ','));
    out.text(fields.join(',') + '\n');
  }
}

// Whether row r, as the grid holds it now, still reads as its record in the file: a row that
// was only read, or edited and then put back, is copied as it was.
function isStoredRecordUnchanged(store, r, row) {
  if (!Array.isArray(row)) return false;
  const original = [];
  const count = readStoredRecord(store, r, original);
  if (row.length < count) return false;
  for (let c = 0; c < row.length; c++) {
    if (gridCellText(row[c]) !== (c < count ? original[c] : '')) return false;
  }
  return true;
}

// Whether the file's last record ends in a CR with no line break after it. That CR belongs to
// its last field; a line break written after the record would make it half of a CRLF, and the
// field would read back without it. Such a record is written anew (its field quoted) whenever
// anything follows it.
function endsInBareCarriageReturn(store) {
  const { bytes } = store;
  return bytes.length > 0 && bytes[bytes.length - 1] === 13;
}

function writeStoredRecords(store, out) {
  if (store.order || store.fieldMap) {
    writeReorderedRecords(store, out);
    return;
  }
  const { bytes, starts, scanned, records, kept, lineEnding } = store;
  const changed = new Map();
  for (const [r, row] of kept) {
    if (r >= records || !isStoredRecordUnchanged(store, r, row)) changed.set(r, row);
  }
  // A text that ends with a line break has an empty record after it, which is not a record of
  // the file but its final line break. A grid cut short keeps only its first records.
  const endsWithLineBreak = scanned > 1 && starts[scanned - 1] === bytes.length;
  const fileRecords = Math.min(records, endsWithLineBreak || bytes.length === 0 ? scanned - 1 : scanned);
  // The line break after record r, as the file has it (none after its last record if the file
  // ends without one), or the file's own for a record it did not have.
  const lineBreakAfter = (r) =>
    r + 1 < scanned ? storedText(store, recordBodyEnd(store, r), starts[r + 1]) : lineEnding;
  let last = fileRecords - 1;
  for (const [r, row] of changed) if (r > last && usedCellCount(row) > 0) last = r;
  const lastRecord = fileRecords - 1;
  if (last > lastRecord && lastRecord >= 0 && !changed.has(lastRecord) && endsInBareCarriageReturn(store)) {
    changed.set(lastRecord, compactGridRow(store, lastRecord));
  }

  let lineBroken = true;
  for (let r = 0; r <= last; r++) {
    if (r < fileRecords && !changed.has(r)) {
      // A run of unchanged records, with the line breaks between them and after the last.
      let next = r + 1;
      while (next <= last && next < fileRecords && !changed.has(next)) next++;
      out.bytes(bytes.subarray(starts[r], next < scanned ? starts[next] : bytes.length));
      lineBroken = next < scanned;
      r = next - 1;
      continue;
    }
    if (!lineBroken) out.text(lineEnding);
    const row = changed.has(r) ? changed.get(r) : [];
    const cells = Array.isArray(row) ? row : [row];
    const own = r < fileRecords ? store.fieldCounts[r] : 0;
    const fields = [];
    for (let c = 0; c < Math.max(own, usedCellCount(cells)); c++) {
      fields.push(csvField(gridCellText(cells[c]), store.delim));
    }
    out.text(fields.join(store.delim));
    lineBroken = r < last || endsWithLineBreak;
    if (lineBroken) out.text(lineBreakAfter(r));
  }
}

// A file's records after rows were inserted, deleted or sorted (or columns changed): every row in
// the grid's order, each ending with the file's line break, the last as the file ended. A run of
// rows that shows consecutive records unchanged is copied as one slice of the text, with the
// line breaks between them as they were, so that rows put back in their order save as read. New rows, changed rows and every row
// once columns moved are written anew. Rows after the last one that holds text are padding.
function writeReorderedRecords(store, out) {
  const { bytes, starts, scanned, kept, lineEnding, delim } = store;
  const endsWithLineBreak = scanned > 1 && starts[scanned - 1] === bytes.length;
  const fileRecords = endsWithLineBreak || bytes.length === 0 ? scanned - 1 : scanned;
  const total = store.rows.length;
  const recordAt = (r) => {
    const record = storedRecordOf(store, r);
    return record < fileRecords ? record : -1;
  };
  const columnsMoved = store.fieldMap !== null;
  const rowAt = (r) => (kept.has(r) ? kept.get(r) : compactGridRow(store, r));
  let last = -1;
  for (let r = total - 1; r >= 0 && last < 0; r--) {
    if (columnsMoved || kept.has(r) ? usedCellCount(rowAt(r)) > 0 : recordAt(r) >= 0) last = r;
  }
  const bareCarriageReturn = !endsWithLineBreak && endsInBareCarriageReturn(store);
  const isChanged = (r) => {
    if (columnsMoved) return true;
    const record = recordAt(r);
    if (bareCarriageReturn && record === fileRecords - 1 && r < last) return true;
    if (!kept.has(r)) return false;
    return record < 0 || !isStoredRecordUnchanged(store, record, kept.get(r));
  };
  for (let r = 0; r <= last; r++) {
    const record = recordAt(r);
    const lineBreak = r < last || endsWithLineBreak ? lineEnding : '';
    if (record >= 0 && !isChanged(r)) {
      let next = r + 1;
      while (next <= last && recordAt(next) === record + (next - r) && !isChanged(next)) next++;
      const lastRecord = record + (next - r) - 1;
      const bodyEnd = recordBodyEnd(store, lastRecord);
      const broken = next <= last || endsWithLineBreak;
      // A record whose own line break is the file's goes out with it in one slice.
      if (broken && lastRecord + 1 < scanned && starts[lastRecord + 1] - bodyEnd === lineEnding.length) {
        out.bytes(bytes.subarray(starts[record], starts[lastRecord + 1]));
      } else {
        out.bytes(bytes.subarray(starts[record], bodyEnd));
        if (broken) out.text(lineEnding);
      }
      r = next - 1;
      continue;
    }
    const row = rowAt(r);
    const cells = Array.isArray(row) ? row : [row];
    const own = record >= 0 && !columnsMoved ? store.fieldCounts[record] : 0;
    const fields = [];
    for (let c = 0; c < Math.max(own, usedCellCount(cells)); c++) fields.push(csvField(gridCellText(cells[c]), delim));
    out.text(fields.join(delim) + lineBreak);
  }
}

export function gridToCsv(grid) {
  const pieces = [];
  writeGridCsv(grid, {
    text: (text) => pieces.push(text),
    bytes: (bytes) => pieces.push(storedTextDecoder.decode(bytes)),
  });
  return pieces.join('');
}

// The file of a grid, written part by part into one reused buffer. A Blob's bytes leave the
// page's process, so saving a large grid holds little more than one part at a time; the file's
// own bytes are copied into the buffer, since a Blob per record would leave a million small
// objects behind. `file` is how the grid's file was read: a byte-order mark stays.
export const CSV_PART_BYTES = 4 * 1024 * 1024;

export function gridCsvBlob(grid, file) {
  const parts = file && file.bom ? [new Uint8Array(UTF8_BOM)] : [];
  const encoder = new TextEncoder();
  const buffer = new Uint8Array(CSV_PART_BYTES);
  let used = 0;
  const makeRoom = (bytes) => {
    if (bytes <= buffer.length - used) return true;
    if (used > 0) parts.push(new Blob([buffer.subarray(0, used)]));
    used = 0;
    return bytes <= buffer.length;
  };
  writeGridCsv(grid, {
    text(text) {
      if (makeRoom(3 * text.length)) used += encoder.encodeInto(text, buffer.subarray(used)).written;
      else parts.push(new Blob([text]));
    },
    bytes(bytes) {
      for (let at = 0; at < bytes.length;) {
        const piece = bytes.subarray(at, at + CSV_PART_BYTES);
        makeRoom(piece.length);
        buffer.set(piece, used);
        used += piece.length;
        at += piece.length;
      }
    },
  });
  if (used > 0) parts.push(new Blob([buffer.subarray(0, used)]));
  return new Blob(parts, { type: 'text/csv' });
}
