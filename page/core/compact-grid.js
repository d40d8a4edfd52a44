// A grid read from a large file is kept as the file's text plus the offset where each record
// starts. A row turns into a list of strings only when something reads it through the grid, and
// stays one so that writes to it last; the view, saving and exporting decode rows without
// keeping them. A million rows as lists of strings cost gigabytes, and fresh memory is slow.
const COMPACT_GRID_MIN_CHARS = 1000000;
const COMPACT_SCAN_STEP_CHARS = 4 * 1024 * 1024;

const compactGridStores = new WeakMap();

// Where each record starts, by the rules of parseDelimitedText: a quote opens a quoted field
// only at the start of a field (after white space), and only an LF outside quotes ends a record.
// Beside each start it notes the record's shape: its number of fields, times two, plus one
// when the record's text (less a CR before its LF) is already its own CSV form, which saving
// can then copy instead of decoding and quoting every field again. The scan goes in steps,
// so that a caller can show progress and stay responsive between them.
function startRecordScan(text, delim) {
  const capacity = Math.max(1024, Math.ceil(text.length / 64));
  return {
    text,
    delim,
    pos: 0,
    fields: 1,
    plain: true,
    columns: 0,
    count: 1,
    starts: new Uint32Array(capacity),
    shapes: new Uint32Array(capacity),
    nextDelim: text.indexOf(delim),
    nextLF: text.indexOf('\n'),
    nextQuote: text.indexOf('"'),
    nextCR: text.indexOf('\r'),
    done: false,
  };
}

// Scans whole records until a record starts at or after `limit`.
function continueRecordScan(scan, limit) {
  const { text, delim } = scan;
  const length = text.length;
  const delimCode = delim.charCodeAt(0);
  // Saving writes commas: a record read with another delimiter is never its own CSV form.
  const commas = delim === ',';
  let { pos, fields, plain, columns, count, starts, shapes, nextDelim, nextLF, nextQuote, nextCR } = scan;
  let recordOpen = true;
  while (pos < limit) {
    const fieldStart = pos;
    let code = text.charCodeAt(pos);
    if (code !== 34 && code !== delimCode && code !== 10 && isTrimmedChar(code)) {
      plain = false;
      let first = pos;
      do code = text.charCodeAt(++first);
      while (code !== delimCode && code !== 10 && isTrimmedChar(code));
      if (code === 34) pos = first;
    }
    const quoted = code === 34;
    if (quoted) {
      const open = pos;
      let quote = text.indexOf('"', open + 1);
      let doubled = false;
      while (quote >= 0 && text.charCodeAt(quote + 1) === 34) {
        doubled = true;
        quote = text.indexOf('"', quote + 2);
      }
      if (quote < 0) {
        plain = false;
        pos = length; // an unclosed quote keeps the rest of the text
        break;
      }
      if (plain && !doubled) {
        // Written back quoted only if its text holds a comma, LF or CR, or white space at an edge.
        if (nextCR >= 0 && nextCR < open) nextCR = text.indexOf('\r', open);
        plain =
          (nextDelim >= 0 && nextDelim < quote) ||
          (nextLF >= 0 && nextLF < quote) ||
          (nextCR >= 0 && nextCR < quote) ||
          (quote > open + 1 && (isTrimmedChar(text.charCodeAt(open + 1)) || isTrimmedChar(text.charCodeAt(quote - 1))));
      }
      pos = quote + 1;
      if (nextDelim >= 0 && nextDelim < pos) nextDelim = text.indexOf(delim, pos);
      if (nextLF >= 0 && nextLF < pos) nextLF = text.indexOf('\n', pos);
    }
    const atDelim = nextDelim >= 0 && (nextLF < 0 || nextDelim < nextLF);
    if (plain) {
      let end = atDelim ? nextDelim : nextLF < 0 ? length : nextLF;
      if (!atDelim && end > pos && text.charCodeAt(end - 1) === 13) end--;
      if (quoted) {
        plain = end === pos; // nothing between the closing quote and the delimiter
      } else if (end > pos) {
        if (nextQuote >= 0 && nextQuote < fieldStart) nextQuote = text.indexOf('"', fieldStart);
        if (nextCR >= 0 && nextCR < fieldStart) nextCR = text.indexOf('\r', fieldStart);
        plain =
          !isTrimmedChar(text.charCodeAt(end - 1)) &&
          !(nextQuote >= 0 && nextQuote < end) &&
          !(nextCR >= 0 && nextCR < end);
      }
    }
    if (atDelim) {
      fields++;
      pos = nextDelim + 1;
      nextDelim = text.indexOf(delim, pos);
      continue;
    }
    if (fields > columns) columns = fields;
    shapes[count - 1] = fields * 2 + (plain && commas ? 1 : 0);
    fields = 1;
    plain = true;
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
      shapes = growOffsets(shapes, capacity);
    }
    starts[count++] = pos;
  }
  if (pos >= length) {
    if (recordOpen) {
      if (fields > columns) columns = fields;
      shapes[count - 1] = fields * 2 + (plain && commas ? 1 : 0);
    }
    scan.done = true;
  }
  Object.assign(scan, { pos, fields, plain, columns, count, starts, shapes, nextDelim, nextLF, nextQuote, nextCR });
}

function growOffsets(offsets, capacity) {
  const grown = new Uint32Array(capacity);
  grown.set(offsets);
  return grown;
}

// The grid of a finished scan: at least 50 rows and 20 columns, like every read grid. It is a
// list to every reader (Array.isArray holds, rows and cells read and write as usual) whose rows
// are decoded when first read.
function compactGridFromScan(scan) {
  const store = {
    text: scan.text,
    delim: scan.delim,
    starts: scan.starts,
    shapes: scan.shapes,
    records: scan.count,
    columns: Math.max(scan.columns, SHEET_MIN_COLUMNS),
    kept: new Map(),
    rows: [],
  };
  store.rows.length = Math.max(scan.count, SHEET_MIN_ROWS);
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
  let filled = 0;
  if (r < store.records) {
    const end = r + 1 < store.records ? store.starts[r + 1] - 1 : store.text.length;
    filled = readRecordFields(store.text, store.delim, store.starts[r], end, store.shapes[r] >>> 1, row);
  }
  while (filled < row.length) row[filled++] = '';
  return row;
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

// Puts the fields of the record at start..end-1 of a text into `fields`, read as
// parseDelimitedText reads them, and gives how many it put. The scan gave their number, so no
// search for a delimiter runs past the record.
function readRecordFields(text, delim, start, end, count, fields) {
  const delimCode = delim.charCodeAt(0);
  let pos = start;
  for (let f = 0; f < count; f++) {
    let first = pos;
    while (first < end) {
      const code = text.charCodeAt(first);
      if (code === delimCode || !isTrimmedChar(code)) break;
      first++;
    }
    let field = '';
    if (first < end && text.charCodeAt(first) === 34) {
      let from = first + 1;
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
    // Unquoted text, or what follows a closing quote, up to the delimiter; trimmed.
    const stop = f === count - 1 ? end : text.indexOf(delim, pos);
    fields[f] = field + trimField(text.slice(pos, stop));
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
