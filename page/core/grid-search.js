// Finding text in every cell of a grid, as the cells read (decoded fields), by the find bar's
// options (searchPattern). A search counts the matches of each row into a typed array and runs
// in steps, so that a caller can give the page a turn between them and drop a search whose
// query changed. Matches are ordered by row, then column, then place in the cell.
//
// A grid kept as its file's bytes (compact-grid.js) is searched in them, a stretch of records per
// step, without splitting a row: a query of printable ASCII in the bytes themselves, any other
// in the stretch's decoded text. A field without quotes reads as it is written, so
// a query holding no quote, delimiter or line break matches there exactly where it matches the
// cell, and so does a quoted field that ends at its closing quote. A field with text after its
// closing quote (not RFC 4180, read as one text) is counted by its decoded text when the search
// of the text finds a match in it; a match that only the joined text has is not found.
// Kept (edited) rows are searched as lists, and a record's matches count for the row and
// column that show it. Other queries, and grids held as lists, decode row after row.

import { gridCellText, gridRowAt } from './grid-model.js';
import {
  compactGridStores,
  fieldEndAt,
  readRecordFields,
  recordBodyEnd,
  storedText,
  storedTextDecoder,
  stretchRecordStarts,
} from './compact-grid.js';
import { gridColumnCount } from './grid-edits.js';
import { WORD_CHARACTER, searchPattern } from './text-search.js';

const GRID_SEARCH_STEP_BYTES = 256 * 1024;
const GRID_SEARCH_STEP_CELLS = 40000;

// How many times `pattern` (global) matches in a cell's text.
export function cellMatchCount(text, pattern) {
  if (text === '') return 0;
  pattern.lastIndex = 0;
  let count = 0;
  while (pattern.exec(text) !== null) count++;
  return count;
}

// Matches per cell of a row: a list of [column, count] for the cells that match.
export function gridRowMatches(grid, r, pattern) {
  const row = gridRowAt(grid, r);
  const found = [];
  if (!Array.isArray(row)) return found;
  for (let c = 0; c < row.length; c++) {
    const count = cellMatchCount(gridCellText(row[c]), pattern);
    if (count > 0) found.push([c, count]);
  }
  return found;
}

export function gridRowMatchTotal(grid, r, pattern) {
  let total = 0;
  for (const [, count] of gridRowMatches(grid, r, pattern)) total += count;
  return total;
}

// A search of `grid` for `query` whose first row is `fromRow` (the cursor's): rows are covered
// from there on, round to the row before it, so the first match after the cursor is known as
// soon as the search has passed it. `firstRow` is that match's row once known (-1 before, or
// when there is none), `done` says every row is counted.
export function startGridSearch(grid, query, options = {}, fromRow = 0) {
  const rows = grid.length;
  const store = compactGridStores.get(grid) || null;
  const search = {
    grid,
    query,
    pattern: searchPattern(query, options),
    cellPattern: searchPattern(query, options),
    wholeWord: Boolean(options.wholeWord),
    matchLength: 0,
    rowCounts: new Uint32Array(rows),
    total: 0,
    done: query === '' || rows === 0,
    firstRow: -1,
    fromRow: rows > 0 ? Math.min(Math.max(0, fromRow), rows - 1) : 0,
    // How many rows, in order from fromRow round the end, are counted.
    covered: 0,
    firstChecked: 0,
    phase: 'rows',
    keptRows: null,
    keptAt: 0,
    segments: null,
    // A query of printable ASCII is looked for in the bytes (asciiNeedle).
    needle: null,
    fold: null,
    skip: null,
  };
  const special = query.includes('"') || query.includes('\n') || query.includes('\r');
  if (store && !special && !query.includes(store.delim)) {
    search.store = store;
    search.phase = 'kept';
    search.keptRows = Array.from(store.kept.keys());
    Object.assign(search, asciiNeedle(query, Boolean(options.matchCase)));
    // A record's row, when rows no longer show records in order.
    if (store.order) {
      const rowOfRecord = new Int32Array(store.scanned).fill(-1);
      for (let r = 0; r < store.order.length; r++) {
        const record = store.order[r];
        if (record >= 0 && record < store.records) rowOfRecord[record] = r;
      }
      search.rowOfRecord = rowOfRecord;
    }
    if (store.fieldMap) {
      const columnOfField = new Int32Array(Math.max(0, ...store.fieldMap) + 1).fill(-1);
      store.fieldMap.forEach((field, c) => field >= 0 && (columnOfField[field] = c));
      search.columnOfField = columnOfField;
    }
  }
  return search;
}

// Does one step of the search; gives whether it is done.
export function continueGridSearch(search) {
  if (search.done) return true;
  if (search.phase === 'kept') searchKeptRows(search);
  else if (search.phase === 'records') searchStoredRecords(search);
  else searchDecodedRows(search);
  if (search.done) search.covered = search.grid.length;
  noteFirstGridMatchRow(search);
  return search.done;
}

// Row i of the order the search covers rows in. (The grid's length is read through its store's
// handler, too slowly for every row.)
function searchedRow(search, i) {
  const rows = search.rowCounts.length;
  const r = search.fromRow + i;
  return r < rows ? r : r - rows;
}

function noteFirstGridMatchRow(search) {
  if (search.firstRow >= 0) return;
  for (let i = search.firstChecked; i < search.covered; i++) {
    const r = searchedRow(search, i);
    if (search.rowCounts[r] > 0) {
      search.firstRow = r;
      return;
    }
  }
  search.firstChecked = search.covered;
}

function searchDecodedRows(search) {
  const { grid, pattern } = search;
  const columns = Math.max(1, gridColumnCount(grid));
  const end = Math.min(grid.length, search.covered + Math.max(1, Math.floor(GRID_SEARCH_STEP_CELLS / columns)));
  for (let i = search.covered; i < end; i++) {
    const r = searchedRow(search, i);
    const count = gridRowMatchTotal(grid, r, pattern);
    search.rowCounts[r] = count;
    search.total += count;
  }
  search.covered = end;
  if (end >= grid.length) search.done = true;
}

function searchKeptRows(search) {
  const { grid, pattern, keptRows } = search;
  const columns = Math.max(1, gridColumnCount(grid));
  const end = Math.min(keptRows.length, search.keptAt + Math.max(1, Math.floor(GRID_SEARCH_STEP_CELLS / columns)));
  for (let i = search.keptAt; i < end; i++) {
    const r = keptRows[i];
    if (r >= grid.length) continue;
    const count = gridRowMatchTotal(grid, r, pattern);
    search.rowCounts[r] = count;
    search.total += count;
  }
  search.keptAt = end;
  if (end >= keptRows.length) {
    search.phase = 'records';
    search.segments = storedRecordSegments(search);
  }
}

// What the search of the text covers, in order: stretches of records, and rows past the last
// record ({records: false}), which hold only kept rows. While rows show records in order, rows
// go from the cursor's round to the one before it; else the records go in their own order and
// no row counts as covered until the end.
function storedRecordSegments(search) {
  const { store, grid, fromRow } = search;
  if (search.rowOfRecord) return [{ from: 0, to: store.scanned, records: true, ordered: false }];
  const records = Math.min(store.records, grid.length);
  const rows = grid.length;
  const list =
    fromRow < records
      ? [
          { from: fromRow, to: records, records: true },
          { from: records, to: rows, records: false },
          { from: 0, to: fromRow, records: true },
        ]
      : [
          { from: fromRow, to: rows, records: false },
          { from: 0, to: records, records: true },
          { from: records, to: fromRow, records: false },
        ];
  return list.filter((segment) => segment.to > segment.from).map((segment) => ({ ...segment, ordered: true }));
}

// The records of about GRID_SEARCH_STEP_BYTES bytes.
function searchStoredRecords(search) {
  const segment = search.segments[0];
  if (!segment) {
    search.done = true;
    return;
  }
  if (!segment.records) {
    search.covered += segment.to - segment.from;
    search.segments.shift();
    return;
  }
  const { bytes, starts, scanned } = search.store;
  const from = segment.from;
  const limit = starts[from] + GRID_SEARCH_STEP_BYTES;
  // A step ends at the first record that starts past the limit.
  let low = from + 1;
  let high = segment.to;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (starts[middle] <= limit) low = middle + 1;
    else high = middle;
  }
  const to = Math.min(segment.to, Math.max(from + 1, low));
  countRecordMatches(search, from, to, starts[from], to < scanned ? starts[to] : bytes.length);
  if (segment.ordered) search.covered += to - from;
  segment.from = to;
  if (to >= segment.to) search.segments.shift();
}

// Counts the matches in records from..to-1, whose bytes are start..end-1 of the store.
function countRecordMatches(search, from, to, start, end) {
  const { store, rowCounts } = search;
  const { delim } = store;
  const stretch =
    search.needle && !foldsIntoNeedle(search, store.bytes, start, end)
      ? byteStretch(search, from, to, start, end)
      : textStretch(search, from, to, start, end);
  const { text, starts, bodyEnd, next } = stretch;
  let record = from;
  // The field the last match fell in: its record, number, start and end.
  let fieldRecord = -1;
  let field = -1;
  let fieldStart = 0;
  let fieldEnd = 0;
  let recordEnd = 0;
  let fieldIsPlain = true;
  for (let at = next(starts(from)); at >= 0; at = next(at + search.matchLength)) {
    while (record + 1 < to && starts(record + 1) <= at) record++;
    if (record !== fieldRecord) {
      fieldRecord = record;
      field = -1;
      fieldEnd = starts(record) - 1;
      recordEnd = bodyEnd(record);
    }
    if (at >= recordEnd) continue;
    const sameField = at < fieldEnd;
    while (at > fieldEnd || field < 0) {
      field++;
      fieldStart = fieldEnd + 1;
      fieldEnd = field === store.fieldCounts[record] - 1 ? recordEnd : fieldEndAt(text, delim, fieldStart, recordEnd);
    }
    const row = search.rowOfRecord ? search.rowOfRecord[record] : record < store.records ? record : -1;
    if (row < 0 || row >= rowCounts.length || store.kept.has(row)) continue;
    const column = search.columnOfField
      ? field < search.columnOfField.length
        ? search.columnOfField[field]
        : -1
      : field;
    if (column < 0 || (search.columnOfField === undefined && column >= store.columns)) continue;
    if (!sameField) fieldIsPlain = text.charCodeAt(fieldStart) !== 34 || quotedFieldIsPlain(text, fieldStart, fieldEnd);
    if (!fieldIsPlain) {
      // Text after a closing quote joins the field's: the field counts once, decoded.
      if (sameField) continue;
      const count = cellMatchCount(stretch.field(fieldStart, fieldEnd), search.cellPattern);
      rowCounts[row] += count;
      search.total += count;
      continue;
    }
    rowCounts[row]++;
    search.total++;
  }
}

// Records from..to-1 decoded: places are in their text, from 0.
function textStretch(search, from, to, start, end) {
  const { store } = search;
  const text = storedText(store, start, end);
  const local = stretchRecordStarts(store, from, to, start, end, text);
  const starts = (record) => local[record - from];
  return {
    text,
    starts,
    // Where a record's fields end: before its LF and a CR just before that.
    bodyEnd: (record) => {
      if (record + 1 >= store.scanned) return text.length;
      const lf = starts(record + 1) - 1;
      return lf > starts(record) && text.charCodeAt(lf - 1) === 13 ? lf - 1 : lf;
    },
    next: stretchMatchFinder(search, text),
    field: (fieldStart, fieldEnd) => {
      const one = [];
      readRecordFields(text, store.delim, fieldStart, fieldEnd, 1, one);
      return one[0];
    },
  };
}

// Records from..to-1 as bytes, for a query of ASCII: places are the store's own. Quotes,
// delimiters, CR and LF are one byte each in UTF-8, so the walk over fields reads the bytes as
// it reads a text; no other character has a byte below 128 in it.
function byteStretch(search, from, to, start, end) {
  const { store } = search;
  const { bytes } = store;
  const text = {
    charCodeAt: (i) => bytes[i],
    // Fields are short: a loop is quicker than the engine's indexOf on a subarray.
    indexOf: (character, at) => {
      const code = character.charCodeAt(0);
      for (let i = at; i < end; i++) if (bytes[i] === code) return i;
      return -1;
    },
  };
  return {
    text,
    starts: (record) => store.starts[record],
    bodyEnd: (record) => (record + 1 < store.scanned ? recordBodyEnd(store, record) : end),
    next: byteMatchFinder(search, bytes, end),
    field: (fieldStart, fieldEnd) => {
      const one = [];
      const decoded = storedText(store, fieldStart, fieldEnd);
      readRecordFields(decoded, store.delim, 0, decoded.length, 1, one);
      return one[0];
    },
  };
}

// The bytes a query of printable ASCII is looked for as, one per character, and the table that
// reads each byte of the text as the query's bytes are written: ASCII letters in lower case
// unless the case must match. Null for other queries.
function asciiNeedle(query, matchCase) {
  if (!/^[\x20-\x7e]+$/.test(query)) return null;
  const fold = Uint8Array.from({ length: 256 }, (_, b) => (!matchCase && b >= 65 && b <= 90 ? b + 32 : b));
  return { needle: Uint8Array.from(query, (character) => fold[character.charCodeAt(0)]), fold };
}

// Whether bytes start..end-1 hold a character that matching without case reads as one of the
// query's: the long s and the Kelvin sign fold to s and k. Such a stretch is searched decoded.
function foldsIntoNeedle(search, bytes, start, end) {
  if (search.fold[65] === 65) return false;
  const stretch = bytes.subarray(start, end);
  const lookFor = (letter, last, before) => {
    if (!search.needle.includes(letter)) return false;
    for (let at = stretch.indexOf(last); at >= 0; at = stretch.indexOf(last, at + 1)) {
      if (before.every((byte, i) => stretch[at - before.length + i] === byte)) return true;
    }
    return false;
  };
  // U+017F is C5 BF in UTF-8; U+212A is E2 84 AA.
  return lookFor(115, 0xbf, [0xc5]) || lookFor(107, 0xaa, [0xe2, 0x84]);
}

// Gives a function from a place in the store's bytes to where the next match starts before
// `end` (-1: none). A match holds no line break, so it never runs past its record. The bytes are
// looked at as Horspool's search does: the byte under the needle's last one says how far the
// needle can move on, its whole length where that byte is not in it.
function byteMatchFinder(search, bytes, end) {
  const { needle, fold } = search;
  const length = needle.length;
  const lastByte = needle[length - 1];
  search.skip ??= Uint8Array.from({ length: 256 }, (_, b) => {
    const at = needle.lastIndexOf(fold[b], length - 2);
    return at < 0 ? length : length - 1 - at;
  });
  const { skip } = search;
  const last = end - length;
  search.matchLength = length;
  return (from) => {
    for (let at = from; at <= last; at += skip[bytes[at + length - 1]]) {
      if (fold[bytes[at + length - 1]] !== lastByte) continue;
      let k = 0;
      while (k < length - 1 && fold[bytes[at + k]] === needle[k]) k++;
      if (k === length - 1 && (!search.wholeWord || standsAlone(bytes, at, at + length))) return at;
    }
    return -1;
  };
}

const WORD_CHARACTER_PATTERN = new RegExp(`^${WORD_CHARACTER}$`, 'u');
const ASCII_WORD_BYTE = Uint8Array.from({ length: 128 }, (_, b) => /\w/.test(String.fromCharCode(b)));

// Whether the bytes start..end-1 have no letter, digit, joining mark or _ on either side.
function standsAlone(bytes, start, end) {
  return !isWordByteAt(bytes, start - 1, true) && !isWordByteAt(bytes, end, false);
}

// Whether the character whose last byte (before) or first byte (after) is at `at` is part of
// a word. Characters outside ASCII are decoded from their bytes.
function isWordByteAt(bytes, at, before) {
  if (at < 0 || at >= bytes.length) return false;
  if (bytes[at] < 128) return ASCII_WORD_BYTE[bytes[at]] === 1;
  let start = at;
  let end = at + 1;
  if (before) {
    while (start > 0 && at - start < 3 && (bytes[start] & 0xc0) === 0x80) start--;
  } else {
    while (end < bytes.length && end - at < 4 && (bytes[end] & 0xc0) === 0x80) end++;
  }
  return WORD_CHARACTER_PATTERN.test(storedTextDecoder.decode(bytes.subarray(start, end)));
}

// Gives a function from a place in a decoded stretch to where the next match starts (-1: none);
// search.matchLength is its length.
function stretchMatchFinder(search, stretch) {
  const { pattern } = search;
  return (from) => {
    pattern.lastIndex = from;
    const match = pattern.exec(stretch);
    if (match === null) return -1;
    search.matchLength = match[0].length;
    return match.index;
  };
}

// Whether a quoted field reads as its text without the quotes: its closing quote ends it, or
// none does. Quotes are no part of any query searched in the text, nor of a word.
function quotedFieldIsPlain(text, start, end) {
  let quote = text.indexOf('"', start + 1);
  while (quote >= 0 && quote + 1 < end && text.charCodeAt(quote + 1) === 34) quote = text.indexOf('"', quote + 2);
  return quote < 0 || quote >= end - 1;
}

// The order of matches: row, column, then the match's place in its cell. A place {row, col, k}
// with k = -1 stands before the cell's matches, k = Infinity after them.
export function gridMatchAfter(search, place, backward = false) {
  const { grid, rowCounts, pattern } = search;
  const rows = grid.length;
  if (search.total === 0 || rows === 0) return null;
  const inRow = (r, col, k) => {
    const found = gridRowMatches(grid, r, pattern);
    if (backward) {
      for (let i = found.length - 1; i >= 0; i--) {
        const [c, count] = found[i];
        if (c > col) continue;
        const last = c === col ? Math.min(k - 1, count - 1) : count - 1;
        if (last >= 0) return { row: r, col: c, k: last };
      }
    } else {
      for (const [c, count] of found) {
        if (c < col) continue;
        const next = c === col ? k + 1 : 0;
        if (next < count) return { row: r, col: c, k: next };
      }
    }
    return null;
  };
  const here = inRow(place.row, place.col, place.k);
  if (here) return here;
  for (let i = 1; i <= rows; i++) {
    const r = backward ? (place.row - i + rows * 2) % rows : (place.row + i) % rows;
    if (rowCounts[r] === 0) continue;
    const match = backward ? inRow(r, Infinity, Infinity) : inRow(r, -1, -1);
    if (match) return match;
  }
  return null;
}

// Which match a place is, counted from 1.
export function gridMatchOrdinal(search, match) {
  let before = 0;
  for (let r = 0; r < match.row; r++) before += search.rowCounts[r];
  for (const [c, count] of gridRowMatches(search.grid, match.row, search.pattern)) {
    if (c < match.col) before += count;
  }
  return before + match.k + 1;
}

// Counts row r again after it changed.
export function recountGridSearchRow(search, r) {
  if (r < 0 || r >= search.rowCounts.length) return;
  const count = gridRowMatchTotal(search.grid, r, search.pattern);
  search.total += count - search.rowCounts[r];
  search.rowCounts[r] = count;
}

// The text of a cell with its k-th match (or every match, k = -1) replaced.
export function replaceCellMatches(text, pattern, replacement, k = -1) {
  let index = 0;
  return text.replace(new RegExp(pattern.source, pattern.flags), (found) =>
    k < 0 || index++ === k ? replacement : found,
  );
}
