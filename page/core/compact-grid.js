// A grid read from comma- or tab-separated text is kept as the file's bytes in UTF-8 plus where
// each record starts and how many fields it has. A row turns into a list of strings only when
// something reads it through the grid, and stays one so that writes to it last; the view, saving
// and exporting decode rows without keeping them. A million rows as lists of strings cost
// gigabytes, and fresh memory is slow; the file's text as a string costs up to twice its bytes.
// Keeping the bytes also lets saving copy every record the user did not change exactly as it was.
//
// Reading follows RFC 4180: a quote opens a quoted field only as the field's first character, a
// quoted field keeps delimiters, line breaks and doubled quotes ("" for one quote), only an LF
// outside quotes ends a record (with a CR before it, if any), and every other character, white
// space included, belongs to its field. Quotes, delimiters and line breaks are single bytes in
// UTF-8 that no other character's bytes hold, so records are found in the bytes, and a record's
// text, once decoded, splits into fields by the same rules.

import { startsWithBytes, utf16ByteOrderWithoutMark, utf8ValidUpTo, utf8Words } from './text-file.js';
import { binaryFileKind } from './file-kind.js';
import { GRID_CELL_SHOWN_CHARS, GRID_MAX_COLUMNS } from './size-limits.js';
import { SHEET_MIN_COLUMNS, SHEET_MIN_ROWS, gridCellText } from './grid-cells.js';

export const COMPACT_GRID_MIN_CHARS = 1000000;
const COMPACT_SCAN_STEP_BYTES = 4 * 1024 * 1024;

export const compactGridStores = new WeakMap();

// One decoder for every record: bytes in a store are valid UTF-8 (checked or converted when read).
export const storedTextDecoder = new TextDecoder();

// The text of bytes start..end-1 of a store.
export function storedText(store, start, end) {
  return start >= end ? '' : storedTextDecoder.decode(store.bytes.subarray(start, end));
}

// A text as UTF-8 bytes, for grids made from text (small files, sheets of workbooks, drafts).
export function utf8Bytes(text) {
  return new TextEncoder().encode(text);
}

// Where each record starts, and its number of fields. The scan goes in steps, so that a caller
// can show progress and stay responsive between them; it may stop anywhere, inside a field or a
// quote, and go on from there.
export function startRecordScan(bytes, delim) {
  const capacity = Math.max(1024, Math.ceil(bytes.length / 64));
  return {
    bytes,
    delim,
    pos: 0,
    fields: 1,
    columns: 0,
    count: 1,
    starts: new Uint32Array(capacity),
    fieldCounts: new Uint32Array(capacity),
    atFieldStart: true,
    inQuote: false,
    // Where a quoted field began that no quote closes; it holds the rest of the text.
    unclosedQuoteAt: -1,
    quoteAt: -1,
    done: false,
  };
}

// Scans the bytes up to `limit`.
export function continueRecordScan(scan, limit) {
  const { bytes } = scan;
  const length = bytes.length;
  const delimCode = scan.delim.charCodeAt(0);
  let { pos, fields, columns, count, starts, fieldCounts, atFieldStart, inQuote, quoteAt } = scan;
  const end = Math.min(limit, length);
  while (pos < end) {
    if (inQuote) {
      while (pos < end && bytes[pos] !== 34) pos++;
      if (pos >= end) break;
      // A doubled quote stands for one; the byte after may lie past this step's end.
      if (pos + 1 < length && bytes[pos + 1] === 34) {
        pos += 2;
        continue;
      }
      inQuote = false;
      pos++;
      continue;
    }
    if (atFieldStart) {
      atFieldStart = false;
      if (bytes[pos] === 34) {
        inQuote = true;
        quoteAt = pos++;
        continue;
      }
    }
    let c = 0;
    while (pos < end) {
      c = bytes[pos];
      if (c === delimCode || c === 10) break;
      pos++;
    }
    if (pos >= end) break;
    pos++;
    atFieldStart = true;
    if (c === delimCode) {
      fields++;
      continue;
    }
    if (fields > columns) columns = fields;
    fieldCounts[count - 1] = fields;
    fields = 1;
    if (count === starts.length) {
      const capacity = Math.ceil(count * 1.5);
      starts = growOffsets(starts, capacity);
      fieldCounts = growOffsets(fieldCounts, capacity);
    }
    starts[count++] = pos;
  }
  if (pos >= length) {
    if (inQuote) scan.unclosedQuoteAt = quoteAt;
    if (fields > columns) columns = fields;
    fieldCounts[count - 1] = fields;
    scan.done = true;
  }
  Object.assign(scan, { pos, fields, columns, count, starts, fieldCounts, atFieldStart, inQuote, quoteAt });
}

function growOffsets(offsets, capacity) {
  const grown = new Uint32Array(capacity);
  grown.set(offsets);
  return grown;
}

// The grid of a finished scan: at least 50 rows and 20 columns, like every read grid. It is a
// list to every reader (Array.isArray holds, rows and cells read and write as usual) whose rows
// are decoded when first read. A text that ends with a line break has an empty last record
// after it, which is how the file's final line break shows: as an empty row.
export function compactGridFromScan(scan) {
  const { bytes, count, starts } = scan;
  const store = {
    bytes,
    delim: scan.delim,
    starts,
    fieldCounts: scan.fieldCounts,
    // Records the scan found; `records` drops below it if the grid is cut short.
    scanned: count,
    records: count,
    columns: Math.max(scan.columns, SHEET_MIN_COLUMNS),
    // The file's own line break, from its first record: new and edited records end with it.
    lineEnding: count > 1 && starts[1] >= 2 && bytes[starts[1] - 2] === 13 ? '\r\n' : '\n',
    unclosedQuoteAt: scan.unclosedQuoteAt,
    // How the view shows long records (see gridShownRowAt), by record: made while the file was
    // read, where it was read in a worker, else when first shown.
    shownRecords: new Map(scan.shownRecords),
    kept: new Map(),
    rows: [],
    // Which record each row shows, once rows were inserted, deleted or sorted (see "Row order"):
    // an Int32Array, -1 for a row of no record; null while row r is record r.
    order: null,
    // Which field each column shows, once columns were inserted or deleted: -1 for a new column;
    // null while column c is field c.
    fieldMap: null,
  };
  store.rows.length = Math.max(count, SHEET_MIN_ROWS);
  const grid = new Proxy(store.rows, compactGridHandler(store));
  compactGridStores.set(grid, store);
  return grid;
}

// The row index a property key names: a decimal integer without leading zeros, else -1.
function rowIndexKey(key) {
  if (typeof key !== 'string' || key.length === 0 || key.length > 15) return -1;
  if (key.length > 1 && key.charCodeAt(0) === 48) return -1;
  let n = 0;
  for (let i = 0; i < key.length; i++) {
    const digit = key.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return -1;
    n = n * 10 + digit;
  }
  return n;
}

function compactGridHandler(store) {
  const rows = store.rows;
  return {
    get(target, key, receiver) {
      const r = rowIndexKey(key);
      return r >= 0 && r < rows.length ? keptCompactGridRow(store, r) : Reflect.get(target, key, receiver);
    },
    set(target, key, value) {
      const r = rowIndexKey(key);
      if (r < 0) {
        const done = Reflect.set(target, key, value);
        if (key === 'length') {
          if (store.order) {
            if (store.order.length > rows.length) store.order = store.order.slice(0, rows.length);
          } else store.records = Math.min(store.records, rows.length);
          for (const kept of store.kept.keys()) if (kept >= rows.length) store.kept.delete(kept);
        }
        return done;
      }
      store.kept.set(r, value);
      if (r >= rows.length) rows.length = r + 1;
      return true;
    },
    has(target, key) {
      const r = rowIndexKey(key);
      return r >= 0 ? r < rows.length : Reflect.has(target, key);
    },
    deleteProperty(target, key) {
      const r = rowIndexKey(key);
      if (r >= 0) store.kept.set(r, undefined);
      return r >= 0 || Reflect.deleteProperty(target, key);
    },
    ownKeys(target) {
      return Array.from({ length: rows.length }, (_, r) => String(r)).concat(Reflect.ownKeys(target));
    },
    getOwnPropertyDescriptor(target, key) {
      const r = rowIndexKey(key);
      if (r < 0 || r >= rows.length) return Reflect.getOwnPropertyDescriptor(target, key);
      return { value: keptCompactGridRow(store, r), writable: true, enumerable: true, configurable: true };
    },
  };
}

// The record row r shows, or -1 for a row of no record.
export function storedRecordOf(store, r) {
  const record = store.order ? (r < store.order.length ? store.order[r] : -1) : r;
  return record >= 0 && record < store.records ? record : -1;
}

// Row r decoded from the text, padded to the grid's width; not kept.
export function compactGridRow(store, r) {
  const kept = store.kept.get(r);
  if (kept !== undefined || store.kept.has(r)) return kept;
  if (r >= store.rows.length) return undefined;
  const row = new Array(store.columns);
  const record = storedRecordOf(store, r);
  if (store.fieldMap) {
    const fields = [];
    const count = record >= 0 ? readStoredRecord(store, record, fields) : 0;
    for (let c = 0; c < row.length; c++) {
      const field = c < store.fieldMap.length ? store.fieldMap[c] : -1;
      row[c] = field >= 0 && field < count ? fields[field] : '';
    }
    return row;
  }
  const filled = record >= 0 ? readStoredRecord(store, record, row) : 0;
  for (let c = filled; c < row.length; c++) row[c] = '';
  return row;
}

// Field c of row r as text, without decoding the rest of the row (sorting reads one column of
// every row).
export function compactGridCell(store, r, c) {
  const kept = store.kept.get(r);
  if (kept !== undefined || store.kept.has(r)) return Array.isArray(kept) ? gridCellText(kept[c]) : '';
  const record = storedRecordOf(store, r);
  const field = store.fieldMap ? (c < store.fieldMap.length ? store.fieldMap[c] : -1) : c;
  if (record < 0 || field < 0 || field >= store.fieldCounts[record]) return '';
  const text = storedText(store, store.starts[record], recordBodyEnd(store, record));
  return recordTextField(store, record, text, 0, text.length, field);
}

// Field `field` of record `record`, whose fields are text[start, end).
function recordTextField(store, record, text, start, end, field) {
  const pos = recordFieldStart(store, text, start, end, field);
  const stop = recordFieldEnd(store, record, text, pos, end, field);
  return pos >= stop || text.charCodeAt(pos) !== 34 ? text.slice(pos, stop) : quotedFieldText(store, text, pos, stop);
}

// Where field `field` starts, skipping whole fields (a quoted field may hold the delimiter).
function recordFieldStart(store, text, start, end, field) {
  let pos = start;
  for (let f = 0; f < field; f++) pos = Math.min(end, fieldEndAt(text, store.delim, pos, end) + 1);
  return pos;
}

function recordFieldEnd(store, record, text, pos, end, field) {
  return field === store.fieldCounts[record] - 1 ? end : fieldEndAt(text, store.delim, pos, end);
}

// The text of the quoted field at text[pos, stop).
function quotedFieldText(store, text, pos, stop) {
  // Most quoted fields are quoted for a delimiter or a line break, and end with their one
  // closing quote.
  if (stop - pos >= 2 && text.charCodeAt(stop - 1) === 34 && text.indexOf('"', pos + 1) === stop - 1)
    return text.slice(pos + 1, stop - 1);
  const one = [];
  readRecordFields(text, store.delim, pos, stop, 1, one);
  return one[0];
}

// Where records from..to-1 start in `text`, the decoded bytes start..end-1 of the store. In text
// that is all ASCII, where they start in the bytes. Else by their line feeds: every record but
// the first starts after one, and the k-th line feed of the bytes is the k-th of the text (the
// engine finds both, far faster than counting characters byte by byte).
export function stretchRecordStarts(store, from, to, start, end, text) {
  const starts = new Float64Array(to - from + 1);
  starts[to - from] = text.length;
  if (text.length === end - start) {
    for (let record = from; record < to; record++) starts[record - from] = store.starts[record] - start;
    return starts;
  }
  const { bytes } = store;
  let byteLf = start - 1;
  let textLf = -1;
  for (let record = from + 1; record < to; record++) {
    const lf = store.starts[record] - 1;
    while (byteLf < lf) {
      byteLf = bytes.indexOf(10, byteLf + 1);
      textLf = text.indexOf('\n', textLf + 1);
      // Never: a record after the first always follows a line feed.
      if (byteLf < 0 || textLf < 0) return starts;
    }
    starts[record - from] = textLf + 1;
  }
  return starts;
}

// A stretch of records decoded in one call: a call to the decoder costs the engine about a
// microsecond, a million of them a second.
const COLUMN_STRETCH_BYTES = 1 << 20;

// Column c of rows from..to-1 in the order of the file's records, whatever the order of the
// rows (a sort's keys): visit(r - from, text, start, end) once for every row, its cell being
// text[start, end), a part of a decoded stretch of records unless the cell needed a string of its
// own (a quoted field). Rows sorted once show records
// in no order of runs, and read row by row they would cost a decoding each; read by record, every
// sort decodes a stretch per call as the first one does. Rows kept as lists, and rows of no
// record, are read first, one by one. `pause(fraction of the records read)` is awaited between
// stretches.
export async function visitCompactColumn(store, c, from, to, visit, pause) {
  const field = store.fieldMap ? (c < store.fieldMap.length ? store.fieldMap[c] : -1) : c;
  const { records } = store;
  const rowOfRecord = rowsOfRecords(store, c, field, from, to, visit);
  // Stretches start at a record to be read: records no row in range shows are not decoded.
  for (let record = rowOfRecord.findIndex((r) => r >= 0); record >= 0 && record < records;) {
    record = visitStretch(store, decodedStretch(store, record), rowOfRecord, field, from, visit);
    await pause(record / records);
  }
}

// The loops over every row and record are plain functions, kept out of the async one, which the
// engine compiles as a resumable state machine.

// The row that shows each record (or -1) of rows from..to-1; rows that show none of the file's
// records, or one another row shows too, are visited here.
function rowsOfRecords(store, c, field, from, to, visit) {
  const { kept } = store;
  const rowOfRecord = new Int32Array(store.records).fill(-1);
  for (let r = from; r < to; r++) {
    if (kept.size > 0 && kept.has(r)) {
      const text = compactGridCell(store, r, c);
      visit(r - from, text, 0, text.length);
      continue;
    }
    const record = storedRecordOf(store, r);
    if (record < 0 || field < 0 || field >= store.fieldCounts[record]) visit(r - from, '', 0, 0);
    else if (rowOfRecord[record] >= 0) {
      // Rows never share a record, but a layout put back from a draft is only checked for range.
      const text = compactGridCell(store, r, c);
      visit(r - from, text, 0, text.length);
    } else rowOfRecord[record] = r;
  }
  return rowOfRecord;
}

// Visits the records of a decoded stretch that rows show; gives the next record to read.
function visitStretch(store, stretch, rowOfRecord, field, from, visit) {
  let record = stretch.from;
  for (; record < stretch.to; record++) {
    const r = rowOfRecord[record];
    if (r >= 0) visitStretchField(store, stretch, record, field, r - from, visit);
  }
  while (record < store.records && rowOfRecord[record] < 0) record++;
  return record;
}

// Records from `record` on, up to COLUMN_STRETCH_BYTES of them, decoded in one call, with where
// each starts in the text.
function decodedStretch(store, record) {
  const from = record;
  let to = record + 1;
  const limit = store.starts[record] + COLUMN_STRETCH_BYTES;
  while (to < store.records && to < store.scanned && store.starts[to] < limit) to++;
  const end = recordBodyEnd(store, to - 1);
  const text = storedText(store, store.starts[from], end);
  return { from, to, text, starts: stretchRecordStarts(store, from, to, store.starts[from], end, text) };
}

// Where the fields of a record of a decoded stretch end: before its line break (LF, with a CR
// before it if any).
function stretchRecordEnd(stretch, record) {
  const { text, starts, to } = stretch;
  const next = starts[record - stretch.from + 1];
  if (record + 1 >= to) return next;
  const end = next - 1;
  return end > starts[record - stretch.from] && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
}

// Field `field` of a record of a decoded stretch, for visitCompactColumn: visit(i, text, start,
// end).
function visitStretchField(store, stretch, record, field, i, visit) {
  const { text } = stretch;
  const end = stretchRecordEnd(stretch, record);
  const pos = recordFieldStart(store, text, stretch.starts[record - stretch.from], end, field);
  const stop = recordFieldEnd(store, record, text, pos, end, field);
  if (pos < stop && text.charCodeAt(pos) === 34) {
    const quoted = quotedFieldText(store, text, pos, stop);
    visit(i, quoted, 0, quoted.length);
  } else visit(i, text, pos, stop);
}

// Where the field that starts at `pos` ends: at its delimiter, or at the record's end.
export function fieldEndAt(text, delim, pos, end) {
  let from = pos;
  if (pos < end && text.charCodeAt(pos) === 34) {
    let quote = text.indexOf('"', pos + 1);
    while (quote >= 0 && quote + 1 < end && text.charCodeAt(quote + 1) === 34) quote = text.indexOf('"', quote + 2);
    if (quote < 0 || quote >= end) return end;
    from = quote + 1;
  }
  const next = text.indexOf(delim, from);
  return next < 0 || next >= end ? end : next;
}

// Where record r's fields end: before its LF and a CR just before that.
export function recordBodyEnd(store, r) {
  if (r + 1 >= store.scanned) return store.bytes.length;
  const lf = store.starts[r + 1] - 1;
  return lf > store.starts[r] && store.bytes[lf - 1] === 13 ? lf - 1 : lf;
}

// Puts record r's fields into `fields` and gives their number.
// A record this long stays decoded once read, the last one read only: a field of tens of
// megabytes with doubled quotes takes seconds to decode, and the view reads its row again on
// every redraw. The bytes of a record never change, so neither do its fields.
const DECODED_RECORD_KEPT_BYTES = 1000000;

export function readStoredRecord(store, r, fields) {
  const start = store.starts[r];
  const end = recordBodyEnd(store, r);
  if (end - start < DECODED_RECORD_KEPT_BYTES) {
    const text = storedText(store, start, end);
    return readRecordFields(text, store.delim, 0, text.length, store.fieldCounts[r], fields);
  }
  if (!store.longRecord || store.longRecord.record !== r) {
    const decoded = [];
    readLongRecordFields(store, start, end, store.fieldCounts[r], decoded);
    store.longRecord = { record: r, fields: decoded };
  }
  const kept = store.longRecord.fields;
  for (let f = 0; f < kept.length; f++) fields[f] = kept[f];
  return kept.length;
}

// readRecordFields for a long record, in its bytes: a quoted field's doubled quotes become one
// as its bytes are copied, and the field is decoded once. Done on its text, that took seconds
// for a field of tens of megabytes.
function readLongRecordFields(store, start, end, count, fields) {
  const { bytes } = store;
  const delimCode = store.delim.charCodeAt(0);
  let unquoted = null;
  let pos = start;
  for (let f = 0; f < count; f++) {
    let field = '';
    if (pos < end && bytes[pos] === 34) {
      // The closing quote is the first one not doubled.
      let quote = bytes.indexOf(34, pos + 1);
      let doubled = false;
      while (quote >= 0 && quote + 1 < end && bytes[quote + 1] === 34) {
        doubled = true;
        quote = bytes.indexOf(34, quote + 2);
      }
      const closedAt = quote >= 0 && quote < end ? quote : -1;
      const stopAt = closedAt < 0 ? end : closedAt;
      if (doubled) {
        // Every quote up to stopAt is one of a pair.
        if (!unquoted) unquoted = new Uint8Array(end - start);
        let used = 0;
        for (let i = pos + 1; i < stopAt; i++) {
          const byte = bytes[i];
          unquoted[used++] = byte;
          if (byte === 34) i++;
        }
        field = storedTextDecoder.decode(unquoted.subarray(0, used));
      } else {
        field = storedText(store, pos + 1, stopAt);
      }
      // An unclosed quote keeps the rest.
      if (closedAt < 0) {
        fields[f] = field;
        return f + 1;
      }
      pos = closedAt + 1;
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter.
    const stop = f === count - 1 ? end : bytes.indexOf(delimCode, pos);
    fields[f] = field + storedText(store, pos, stop);
    pos = stop + 1;
  }
  return count;
}

// Row r as the view shows it: { row, lengths }, where lengths[c], when given, is the length of
// the text of which row[c] holds only the head. A record of DECODED_RECORD_KEPT_BYTES or more is
// shown by the heads of its fields and their lengths, found in one pass over its bytes: decoding
// a field of tens of megabytes held the page for most of a second at its first draw, to show a
// screenful of it.
export function gridShownRowAt(grid, r) {
  const store = compactGridStores.get(grid);
  const shown = store && compactGridShownRow(store, r);
  return shown || { row: store ? compactGridRow(store, r) : grid[r], lengths: null };
}

function compactGridShownRow(store, r) {
  if (store.kept.has(r) || r >= store.rows.length) return null;
  const record = storedRecordOf(store, r);
  if (record < 0) return null;
  const start = store.starts[record];
  const end = recordBodyEnd(store, record);
  if (end - start < DECODED_RECORD_KEPT_BYTES) return null;
  let shown = store.shownRecords.get(record);
  if (!shown) {
    shown = longRecordHeads(store, start, end, store.fieldCounts[record]);
    // Of those made here the last one is kept, as the view draws its row again on every redraw.
    if (store.madeShownRecord !== undefined) store.shownRecords.delete(store.madeShownRecord);
    store.shownRecords.set(record, shown);
    store.madeShownRecord = record;
  }
  const { heads, lengths } = shown;
  const row = new Array(store.columns).fill('');
  const rowLengths = new Array(store.columns).fill(0);
  for (let c = 0; c < row.length; c++) {
    const field = store.fieldMap ? (c < store.fieldMap.length ? store.fieldMap[c] : -1) : c;
    if (field < 0 || field >= heads.length) continue;
    row[c] = heads[field];
    rowLengths[c] = lengths[field];
  }
  return { row, lengths: rowLengths };
}

// The fields of a long record as readLongRecordFields reads them, each as its first characters
// (at least GRID_CELL_SHOWN_CHARS of them where it has more) and its length.
function longRecordHeads(store, start, end, count) {
  const { bytes } = store;
  const delimCode = store.delim.charCodeAt(0);
  const words = utf8Words(bytes);
  const head = new Uint8Array(4 * (GRID_CELL_SHOWN_CHARS + 1));
  const heads = [];
  const lengths = [];
  let pos = start;
  for (let f = 0; f < count; f++) {
    const field = { head, used: 0, units: 0 };
    let closed = true;
    if (pos < end && bytes[pos] === 34) {
      const closedAt = measureLongField(bytes, words, pos + 1, end, true, field);
      closed = closedAt >= 0;
      pos = closed ? closedAt + 1 : end;
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter; an unclosed quote
    // keeps the rest of the record.
    const stop = !closed || f === count - 1 ? end : bytes.indexOf(delimCode, pos);
    measureLongField(bytes, words, pos, stop, false, field);
    heads.push(storedTextDecoder.decode(field.head.subarray(0, field.used)));
    lengths.push(field.units);
    if (!closed) break;
    pos = stop + 1;
  }
  return { heads, lengths };
}

// How the view shows every record of DECODED_RECORD_KEPT_BYTES or more of a finished scan, as
// [record, { heads, lengths }] (see longRecordHeads), for a worker to make while it reads a file:
// a field of 50 MB takes a tenth of a second to measure. None for a grid too wide to open.
export function longRecordsShown(scan) {
  const store = { bytes: scan.bytes, delim: scan.delim, starts: scan.starts, scanned: scan.count };
  const shown = [];
  if (scan.columns > GRID_MAX_COLUMNS) return shown;
  for (let r = 0; r < scan.count; r++) {
    const start = scan.starts[r];
    const end = recordBodyEnd(store, r);
    if (end - start >= DECODED_RECORD_KEPT_BYTES)
      shown.push([r, longRecordHeads(store, start, end, scan.fieldCounts[r])]);
  }
  return shown;
}

// Adds the characters (UTF-16 code units, as a string counts them) of the field's bytes from
// `from` to `field.units`, and copies its first bytes into `field.head` (a doubled quote as one).
// Quoted: stops at the closing quote (the first one not doubled) and gives where it is, or -1
// when none comes before `stop`. Past the head, bytes of ASCII without a quote are counted four
// at a time (a field of 50 MB took the engine a tenth of a second byte by byte).
function measureLongField(bytes, words, from, stop, quoted, field) {
  const { head } = field;
  const offset = bytes.byteOffset;
  const lastWord = Math.floor((offset + stop) / 4);
  let { used } = field;
  let pos = from;
  let units = 0;
  while (pos < stop) {
    if (used === head.length && (offset + pos) % 4 === 0) {
      let word = (offset + pos) / 4;
      while (word < lastWord) {
        const value = words[word];
        if ((value & 0x80808080) !== 0) break;
        if (quoted) {
          const quotes = value ^ 0x22222222;
          if (((quotes - 0x01010101) & ~quotes & 0x80808080) !== 0) break;
        }
        word++;
      }
      const next = word * 4 - offset;
      units += next - pos;
      pos = next;
      if (pos >= stop) break;
    }
    const byte = bytes[pos];
    if (quoted && byte === 34) {
      if (pos + 1 >= stop || bytes[pos + 1] !== 34) {
        Object.assign(field, { used, units: field.units + units });
        return pos;
      }
      pos++;
    }
    if ((byte & 0xc0) !== 0x80) units += byte >= 0xf0 ? 2 : 1;
    if (used < head.length) head[used++] = byte;
    pos++;
  }
  Object.assign(field, { used, units: field.units + units });
  return -1;
}

// Row r as the one list that stands for it from now on, so that writes into it are kept.
export function keptCompactGridRow(store, r) {
  let row = store.kept.get(r);
  if (row === undefined && !store.kept.has(r) && r < store.rows.length) {
    row = compactGridRow(store, r);
    store.kept.set(r, row);
  }
  return row;
}

// Row order. Inserting, deleting and sorting rows move records without touching the text: the
// store's `order` says which record each row shows, and the rows kept as lists move with their
// rows. A million rows cost an Int32Array of 4 MB. Rows are inserted and deleted by shifting it
// in place, in a buffer with room to grow: a fresh 4 MB array per change cost more than the
// shift, in allocation and collection.
function compactGridOrder(store) {
  if (!store.order) {
    const order = new Int32Array(store.rows.length);
    for (let r = 0; r < order.length; r++) order[r] = r < store.records ? r : -1;
    store.order = order;
  }
  return store.order;
}

// The order with `count` more places at its end, in the same buffer when it has room.
function grownCompactGridOrder(order, count) {
  const length = order.length + count;
  if (order.byteOffset === 0 && order.buffer.byteLength >= length * 4) return new Int32Array(order.buffer, 0, length);
  const grown = new Int32Array(new ArrayBuffer(Math.ceil(length * 1.125 + 1024) * 4), 0, length);
  grown.set(order);
  return grown;
}

// Inserts `count` rows at `at`: rows of no record, or the ones a removal gave (`removed`).
export function insertCompactGridRows(store, at, count, removed = null) {
  const grown = grownCompactGridOrder(compactGridOrder(store), count);
  grown.copyWithin(at + count, at, grown.length - count);
  if (removed) grown.set(removed.order, at);
  else grown.fill(-1, at, at + count);
  store.order = grown;
  shiftKeptRows(store, at, count);
  if (removed) for (const [offset, row] of removed.kept) store.kept.set(at + offset, row);
  store.rows.length += count;
}

// Removes `count` rows from `at`, giving what puts them back (insertCompactGridRows).
export function removeCompactGridRows(store, at, count) {
  const order = compactGridOrder(store);
  const removed = { order: order.slice(at, at + count), kept: new Map() };
  for (const [r, row] of store.kept) if (r >= at && r < at + count) removed.kept.set(r - at, row);
  order.copyWithin(at, at + count);
  store.order = order.subarray(0, order.length - count);
  shiftKeptRows(store, at + count, -count);
  store.rows.length -= count;
  return removed;
}

// Kept rows from `from` on move by `by` (rows removed before them go first).
function shiftKeptRows(store, from, by) {
  const moved = [];
  for (const [r, row] of store.kept) {
    if (r >= from || (by < 0 && r >= from + by)) {
      store.kept.delete(r);
      if (r >= from) moved.push([r + by, row]);
    }
  }
  for (const [r, row] of moved) store.kept.set(r, row);
}

// Puts rows from..from+n-1 in a new order: row from+i shows what row from+sources[i] showed; or,
// `backward`, takes that order back (row from+sources[i] shows what row from+i showed), which
// undoes it without working out the inverse order.
export function reorderCompactGridRows(store, from, sources, backward = false) {
  const order = compactGridOrder(store);
  const before = order.slice(from, from + sources.length);
  if (backward) for (let i = 0; i < sources.length; i++) order[from + sources[i]] = before[i];
  else for (let i = 0; i < sources.length; i++) order[from + i] = before[sources[i]];
  const moved = [];
  for (const [r, row] of store.kept) {
    if (r >= from && r < from + sources.length) {
      store.kept.delete(r);
      moved.push([r, row]);
    }
  }
  if (moved.length === 0) return;
  if (backward) {
    for (const [r, row] of moved) store.kept.set(from + sources[r - from], row);
    return;
  }
  const inverse = new Int32Array(sources.length);
  for (let i = 0; i < sources.length; i++) inverse[sources[i]] = i;
  for (const [r, row] of moved) store.kept.set(from + inverse[r - from], row);
}

// Inserts `count` columns at `at` (fields of no column, -1, or the ones a removal gave), or removes
// them: columns change in every row, so the store maps columns to fields and the kept rows change
// as lists.
export function insertCompactGridColumns(store, at, count, fields = null) {
  const map = compactGridFieldMap(store);
  const grown = new Int32Array(map.length + count);
  grown.set(map.subarray(0, at));
  if (fields) grown.set(fields, at);
  else grown.fill(-1, at, at + count);
  grown.set(map.subarray(at), at + count);
  store.fieldMap = grown;
  store.columns += count;
}

export function removeCompactGridColumns(store, at, count) {
  const map = compactGridFieldMap(store);
  const fields = map.slice(at, at + count);
  const shrunk = new Int32Array(map.length - count);
  shrunk.set(map.subarray(0, at));
  shrunk.set(map.subarray(at + count), at);
  store.fieldMap = shrunk;
  store.columns -= count;
  return fields;
}

function compactGridFieldMap(store) {
  if (!store.fieldMap) store.fieldMap = Int32Array.from({ length: store.columns }, (_, c) => c);
  return store.fieldMap;
}

// Puts the fields of the record at start..end-1 of a text into `fields`, and gives how many it
// put. The scan gave their number, so no search for a delimiter runs past the record.
export function readRecordFields(text, delim, start, end, count, fields) {
  let pos = start;
  for (let f = 0; f < count; f++) {
    let field = '';
    if (pos < end && text.charCodeAt(pos) === 34) {
      // The closing quote is the first one not doubled; the doubled ones become one each, in
      // one pass over the field (a field of megabytes built pair by pair is slow to read).
      let quote = text.indexOf('"', pos + 1);
      let doubled = false;
      while (quote >= 0 && quote + 1 < end && text.charCodeAt(quote + 1) === 34) {
        doubled = true;
        quote = text.indexOf('"', quote + 2);
      }
      const closed = quote >= 0 && quote < end;
      field = text.slice(pos + 1, closed ? quote : end); // an unclosed quote keeps the rest
      if (doubled) field = field.replaceAll('""', '"');
      if (!closed) {
        fields[f] = field;
        return f + 1;
      }
      pos = quote + 1;
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter.
    const stop = f === count - 1 ? end : text.indexOf(delim, pos);
    fields[f] = field + text.slice(pos, stop);
    pos = stop + 1;
  }
  return count;
}

// A grid from comma- or tab-separated text in UTF-8 bytes, in steps of COMPACT_SCAN_STEP_BYTES
// between which `pause` is awaited (it reports progress and gives the page a turn). Gives null
// when `isCancelled` says so after a step.
export async function delimitedBytesToCompactGrid(bytes, delim, pause, isCancelled) {
  const scan = startRecordScan(bytes, delim);
  while (!scan.done) {
    continueRecordScan(scan, scan.pos + COMPACT_SCAN_STEP_BYTES);
    await pause(bytes.length === 0 ? 1 : scan.pos / bytes.length);
    if (isCancelled()) return null;
  }
  return compactGridFromScan(scan);
}

// The same from a text: it is encoded a piece at a time, each piece ending on a whole character,
// in the first half of the progress.
export async function delimitedTextToCompactGrid(text, delim, pause, isCancelled) {
  const pieces = [];
  let length = 0;
  for (let at = 0; at < text.length;) {
    let stop = Math.min(text.length, at + COMPACT_SCAN_STEP_BYTES / 4);
    const last = text.charCodeAt(stop - 1);
    if (stop < text.length && last >= 0xd800 && last <= 0xdbff) stop--;
    const piece = utf8Bytes(text.slice(at, stop));
    pieces.push(piece);
    length += piece.length;
    at = stop;
    if (at < text.length) {
      await pause(at / text.length / 2);
      if (isCancelled()) return null;
    }
  }
  const bytes = pieces.length === 1 ? pieces[0] : new Uint8Array(length);
  if (pieces.length !== 1) {
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
  }
  const encoded = pieces.length > 1;
  return delimitedBytesToCompactGrid(
    bytes,
    delim,
    (fraction) => pause(encoded ? 0.5 + fraction / 2 : fraction),
    isCancelled,
  );
}

// What a draft keeps of a store's rows and columns besides its text and changed rows: the row
// order and the fields of the columns, once either changed; else null.
export function compactGridLayout(store) {
  if (!store.order && !store.fieldMap) return null;
  return { order: store.order, fieldMap: store.fieldMap, columns: store.columns };
}

// Puts a kept layout back on the grid of the same text; gives false when it does not fit it.
export function applyCompactGridLayout(grid, layout) {
  const store = compactGridStores.get(grid);
  const { order, fieldMap, columns } = layout || {};
  const valid = (list) => list === null || list === undefined || list instanceof Int32Array;
  if (!store || !valid(order) || !valid(fieldMap) || !Number.isSafeInteger(columns) || columns < 1) return false;
  if (order && order.some((record) => record < -1 || record >= store.scanned)) return false;
  if (fieldMap && (fieldMap.length > columns || fieldMap.some((field) => field < -1))) return false;
  if (order) {
    store.order = order;
    store.rows.length = order.length;
  }
  store.fieldMap = fieldMap || null;
  store.columns = columns;
  return true;
}

// What the user should know of how a grid's text was read: a quote that opens a field and never
// closes takes the rest of the file into that field (RFC 4180 has no other reading), so the line
// it began on is named, where the fault most likely is.
export function delimitedReadingNotice(grid) {
  const store = compactGridStores.get(grid);
  if (!store || store.unclosedQuoteAt < 0) return '';
  const line = lineNumberAt(store.bytes, store.unclosedQuoteAt);
  return 'A quote opened on line ' + line + ' is never closed: the rest of the file was read into one cell.';
}

// The line (from 1) that holds the byte at `pos`; a line ends with an LF.
function lineNumberAt(bytes, pos) {
  let line = 1;
  for (let lf = bytes.indexOf(10); lf >= 0 && lf < pos; lf = bytes.indexOf(10, lf + 1)) line++;
  return line;
}

// Records found while a file's bytes arrive: `bytes` is the file's whole buffer, filled from its
// start, and each call of continueArrivingScan says how much of it is there. The bytes are
// checked as UTF-8 and scanned as they come, so that the grid is ready when the last byte is.
// Whether the file is text at all, or UTF-16, is known from its first bytes once all are there
// (arrivedAsUtf8Text); a file that is not valid UTF-8 gives no scan. These run in a worker too
// (see readFileInWorker), with startsWithBytes, the UTF-8 check and the record scan: they use
// nothing else.
export function startArrivingScan(bytes, delim) {
  return { bytes, delim, body: null, scan: null, words: null, checked: 0, valid: true };
}

export function continueArrivingScan(arriving, length) {
  const { bytes } = arriving;
  if (!arriving.valid) return;
  if (!arriving.scan) {
    if (length < Math.min(bytes.length, 3)) return;
    arriving.body = bytes.subarray(startsWithBytes(bytes, [0xef, 0xbb, 0xbf]) ? 3 : 0);
    arriving.scan = startRecordScan(arriving.body, arriving.delim);
    arriving.words = utf8Words(bytes);
  }
  const { body } = arriving;
  const end = length - (bytes.length - body.length);
  const checked = utf8ValidUpTo(body, arriving.words, arriving.checked, end);
  // A character cut by the file's end is no character.
  if (checked < 0 || (end === body.length && checked < end)) {
    Object.assign(arriving, { valid: false, scan: null, words: null });
    return;
  }
  arriving.checked = checked;
  // A quote is told from a doubled one by the byte after it, which must have arrived.
  continueRecordScan(arriving.scan, end < body.length ? end - 1 : end);
}

// The finished scan once every byte arrived, valid UTF-8; else null.
export function arrivedScan(arriving, length) {
  if (!arriving.valid || !arriving.scan || length !== arriving.bytes.length || !arriving.scan.done) return null;
  return arriving.scan;
}

// The grid of a file's bytes scanned as they arrived, and how they were read; null when the file
// is not UTF-8 text after all (binary, UTF-16), which is read as such after its read.
export function arrivedAsUtf8Text(bytes, scan) {
  const utf16 = startsWithBytes(bytes, [0xff, 0xfe]) || startsWithBytes(bytes, [0xfe, 0xff]);
  if (!scan || utf16 || binaryFileKind(bytes) || utf16ByteOrderWithoutMark(bytes)) return null;
  return {
    grid: compactGridFromScan(scan),
    decoded: { encoding: 'utf-8', bom: scan.bytes.length < bytes.length, notice: '', bytes: scan.bytes },
  };
}

// TEMPORARY, for the test bridge of app.js: lets a test replace delimitedTextToCompactGrid.
export function replaceDelimitedTextToCompactGridForTests(value) {
  // eslint-disable-next-line no-func-assign
  delimitedTextToCompactGrid = value;
}
