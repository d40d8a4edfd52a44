// A grid read from comma- or tab-separated text is kept as the file's text plus where each
// record starts and how many fields it has. A row turns into a list of strings only when something
// reads it through the grid, and stays one so that writes to it last; the view, saving and
// exporting decode rows without keeping them. A million rows as lists of strings cost gigabytes,
// and fresh memory is slow. Keeping the text also lets saving copy every record the user did not
// change exactly as it was.
//
// Reading follows RFC 4180: a quote opens a quoted field only as the field's first character, a
// quoted field keeps delimiters, line breaks and doubled quotes ("" for one quote), only an LF
// outside quotes ends a record (with a CR before it, if any), and every other character, white
// space included, belongs to its field.
const COMPACT_GRID_MIN_CHARS = 1000000;
const COMPACT_SCAN_STEP_CHARS = 4 * 1024 * 1024;

const compactGridStores = new WeakMap();

// Where each record starts, and its number of fields. The scan goes in steps, so that a caller
// can show progress and stay responsive between them.
function startRecordScan(text, delim) {
  const capacity = Math.max(1024, Math.ceil(text.length / 64));
  return {
    text,
    delim,
    pos: 0,
    fields: 1,
    columns: 0,
    count: 1,
    starts: new Uint32Array(capacity),
    fieldCounts: new Uint32Array(capacity),
    nextDelim: text.indexOf(delim),
    nextLF: text.indexOf('\n'),
    // Where a quoted field began that no quote closes; it holds the rest of the text.
    unclosedQuoteAt: -1,
    done: false,
  };
}

// Scans whole records until a record starts at or after `limit`.
function continueRecordScan(scan, limit) {
  const { text, delim } = scan;
  const length = text.length;
  let { pos, fields, columns, count, starts, fieldCounts, nextDelim, nextLF } = scan;
  let recordOpen = true;
  while (pos < limit) {
    if (text.charCodeAt(pos) === 34) {
      let quote = text.indexOf('"', pos + 1);
      while (quote >= 0 && text.charCodeAt(quote + 1) === 34) quote = text.indexOf('"', quote + 2);
      if (quote < 0) {
        scan.unclosedQuoteAt = pos;
        pos = length;
        break;
      }
      pos = quote + 1;
      if (nextDelim >= 0 && nextDelim < pos) nextDelim = text.indexOf(delim, pos);
      if (nextLF >= 0 && nextLF < pos) nextLF = text.indexOf('\n', pos);
    }
    if (nextDelim >= 0 && (nextLF < 0 || nextDelim < nextLF)) {
      fields++;
      pos = nextDelim + 1;
      nextDelim = text.indexOf(delim, pos);
      continue;
    }
    if (fields > columns) columns = fields;
    fieldCounts[count - 1] = fields;
    fields = 1;
    if (nextLF < 0) {
      pos = length;
      recordOpen = false;
      break;
    }
    pos = nextLF + 1;
    nextLF = text.indexOf('\n', pos);
    if (count === starts.length) {
      const capacity = Math.ceil(count * 1.5);
      starts = growOffsets(starts, capacity);
      fieldCounts = growOffsets(fieldCounts, capacity);
    }
    starts[count++] = pos;
  }
  if (pos >= length) {
    if (recordOpen) {
      if (fields > columns) columns = fields;
      fieldCounts[count - 1] = fields;
    }
    scan.done = true;
  }
  Object.assign(scan, { pos, fields, columns, count, starts, fieldCounts, nextDelim, nextLF });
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
function compactGridFromScan(scan) {
  const { text, count, starts } = scan;
  const store = {
    text,
    delim: scan.delim,
    starts,
    fieldCounts: scan.fieldCounts,
    // Records the scan found; `records` drops below it if the grid is cut short.
    scanned: count,
    records: count,
    columns: Math.max(scan.columns, SHEET_MIN_COLUMNS),
    // The file's own line break, from its first record: new and edited records end with it.
    lineEnding: count > 1 && starts[1] >= 2 && text.charCodeAt(starts[1] - 2) === 13 ? '\r\n' : '\n',
    unclosedQuoteAt: scan.unclosedQuoteAt,
    kept: new Map(),
    rows: [],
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
          store.records = Math.min(store.records, rows.length);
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

// Row r decoded from the text, padded to the grid's width; not kept.
function compactGridRow(store, r) {
  const kept = store.kept.get(r);
  if (kept !== undefined || store.kept.has(r)) return kept;
  if (r >= store.rows.length) return undefined;
  const row = new Array(store.columns);
  const filled = r < store.records ? readStoredRecord(store, r, row) : 0;
  for (let c = filled; c < row.length; c++) row[c] = '';
  return row;
}

// Where record r's fields end: before its LF and a CR just before that.
function recordBodyEnd(store, r) {
  if (r + 1 >= store.scanned) return store.text.length;
  const lf = store.starts[r + 1] - 1;
  return lf > store.starts[r] && store.text.charCodeAt(lf - 1) === 13 ? lf - 1 : lf;
}

// Puts record r's fields into `fields` and gives their number.
function readStoredRecord(store, r, fields) {
  return readRecordFields(
    store.text,
    store.delim,
    store.starts[r],
    recordBodyEnd(store, r),
    store.fieldCounts[r],
    fields,
  );
}

// Row r as the one list that stands for it from now on, so that writes into it are kept.
function keptCompactGridRow(store, r) {
  let row = store.kept.get(r);
  if (row === undefined && !store.kept.has(r) && r < store.rows.length) {
    row = compactGridRow(store, r);
    store.kept.set(r, row);
  }
  return row;
}

// Puts the fields of the record at start..end-1 of a text into `fields`, and gives how many it
// put. The scan gave their number, so no search for a delimiter runs past the record.
function readRecordFields(text, delim, start, end, count, fields) {
  let pos = start;
  for (let f = 0; f < count; f++) {
    let field = '';
    if (pos < end && text.charCodeAt(pos) === 34) {
      let from = pos + 1;
      let quote = text.indexOf('"', from);
      while (quote >= 0 && quote + 1 < end && text.charCodeAt(quote + 1) === 34) {
        field += text.slice(from, quote + 1); // one quote of the pair
        from = quote + 2;
        quote = text.indexOf('"', from);
      }
      if (quote < 0 || quote >= end) {
        fields[f] = field + text.slice(from, end); // an unclosed quote keeps the rest
        return f + 1;
      }
      field += text.slice(from, quote);
      pos = quote + 1;
    }
    // Unquoted text, or what follows a closing quote, up to the delimiter.
    const stop = f === count - 1 ? end : text.indexOf(delim, pos);
    fields[f] = field + text.slice(pos, stop);
    pos = stop + 1;
  }
  return count;
}

// A grid from comma- or tab-separated text, in steps of about `stepChars` characters between
// which `pause` is awaited (it reports progress and gives the page a turn). Gives null when
// `isCancelled` says so after a step.
async function delimitedTextToCompactGrid(text, delim, pause, isCancelled) {
  const scan = startRecordScan(text, delim);
  while (!scan.done) {
    continueRecordScan(scan, Math.min(text.length, scan.pos + COMPACT_SCAN_STEP_CHARS));
    await pause(scan.pos / text.length);
    if (isCancelled()) return null;
  }
  return compactGridFromScan(scan);
}
