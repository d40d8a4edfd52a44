// Quoting also covers what the reader would otherwise change: white space it trims
// from a field's edges, and CR.
function csvField(text) {
  if (/[",\n\r]/.test(text) || (text !== '' && text !== text.trim())) {
    return '"' + text.replace(/"/g, '""') + '"';
  }
  return text;
}

function csvLine(row) {
  return (Array.isArray(row) ? row : [row]).map((cell) => csvField(gridCellText(cell))).join(',');
}

// Writes the CSV text of a grid in pieces, in order, through `out`: text(string),
// slice(string, start, end), commas(n) and lineEnd(). A large grid's text is never built as one string: its plain records go out as
// slices of the file's text.
function writeGridCsv(grid, out) {
  if (!Array.isArray(grid)) return;
  const store = compactGridStores.get(grid);
  for (let r = 0; r < grid.length; r++) {
    if (r > 0) out.lineEnd();
    if (store) writeCompactGridCsvLine(store, r, out);
    else if (r in grid) out.text(csvLine(grid[r]));
  }
}

// A record that the scan found to be its own CSV form is copied from the text, less a CR before
// its LF, and padded to the grid's width; every other row is decoded and written.
function writeCompactGridCsvLine(store, r, out) {
  const shape = store.shapes[r];
  if (r >= store.records || store.kept.has(r) || !(shape & 1)) {
    out.text(csvLine(compactGridRow(store, r)));
    return;
  }
  const start = store.starts[r];
  let end = r + 1 < store.records ? store.starts[r + 1] - 1 : store.text.length;
  if (end > start && store.text.charCodeAt(end - 1) === 13) end--;
  out.slice(store.text, start, end);
  out.commas(store.columns - (shape >>> 1));
}

// Characters start..end-1 of a string as UTF-8 into `bytes` at `at`, as TextEncoder would
// (a lone surrogate becomes U+FFFD); gives the position after the last byte written.
function encodeUtf8Into(text, start, end, bytes, at) {
  for (let i = start; i < end; i++) {
    let code = text.charCodeAt(i);
    if (code < 0x80) {
      bytes[at++] = code;
    } else if (code < 0x800) {
      bytes[at++] = 0xc0 | (code >> 6);
      bytes[at++] = 0x80 | (code & 0x3f);
    } else {
      if (code >= 0xd800 && code <= 0xdfff) {
        const low = i + 1 < end ? text.charCodeAt(i + 1) : 0;
        if (code <= 0xdbff && low >= 0xdc00 && low <= 0xdfff) {
          const point = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          bytes[at++] = 0xf0 | (point >> 18);
          bytes[at++] = 0x80 | ((point >> 12) & 0x3f);
          bytes[at++] = 0x80 | ((point >> 6) & 0x3f);
          bytes[at++] = 0x80 | (point & 0x3f);
          i++;
          continue;
        }
        code = 0xfffd;
      }
      bytes[at++] = 0xe0 | (code >> 12);
      bytes[at++] = 0x80 | ((code >> 6) & 0x3f);
      bytes[at++] = 0x80 | (code & 0x3f);
    }
  }
  return at;
}

function gridToCsv(grid) {
  const pieces = [];
  writeGridCsv(grid, {
    text: (text) => pieces.push(text),
    slice: (text, start, end) => pieces.push(text.slice(start, end)),
    commas: (n) => pieces.push(','.repeat(n)),
    lineEnd: () => pieces.push('\n'),
  });
  return pieces.join('');
}

// The CSV file of a grid, encoded part by part into one reused buffer. A Blob's bytes leave
// the page's process, so saving a large grid holds little more than one part at a time; slices
// of the file's text are encoded in place, since a substring per record would leave a million
// short-lived strings behind.
const CSV_PART_BYTES = 4 * 1024 * 1024;

function gridCsvBlob(grid) {
  const parts = [];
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
      // UTF-8 takes at most three bytes per UTF-16 unit.
      if (makeRoom(3 * text.length)) used += encoder.encodeInto(text, buffer.subarray(used)).written;
      else parts.push(new Blob([text]));
    },
    slice(text, start, end) {
      if (makeRoom(3 * (end - start))) used = encodeUtf8Into(text, start, end, buffer, used);
      else parts.push(new Blob([text.slice(start, end)]));
    },
    commas(n) {
      if (!makeRoom(n)) return parts.push(new Blob([','.repeat(n)]));
      buffer.fill(44, used, used + n);
      used += n;
    },
    lineEnd() {
      makeRoom(1);
      buffer[used++] = 10;
    },
  });
  if (used > 0) parts.push(new Blob([buffer.subarray(0, used)]));
  return new Blob(parts, { type: 'text/csv' });
}
