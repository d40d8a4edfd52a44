// Reads comma- or tab-separated text with RFC 4180 quoting: a quoted field keeps
// delimiters, line breaks and doubled quotes ("" for one quote) exactly; LF or CR LF
// ends a record. The scan jumps between delimiter, quote and LF positions found with
// indexOf so large files are read without per-character work.
function parseDelimitedText(text, delim) {
  const rows = [];
  const length = text.length;
  const delimCode = delim.charCodeAt(0);
  // Cached positions of the next delimiter and LF; -1 means none is left.
  let nextDelim = text.indexOf(delim);
  let nextLF = text.indexOf('\n');
  let row = [];
  let pos = 0;
  for (;;) {
    let fieldStart = pos;
    while (fieldStart < length) {
      const code = text.charCodeAt(fieldStart);
      if (code === 10 || code === delimCode || !isTrimmedChar(code)) break;
      fieldStart++;
    }
    let field;
    if (fieldStart < length && text.charCodeAt(fieldStart) === 34) {
      field = '';
      let chunkStart = fieldStart + 1;
      let closed = false;
      for (;;) {
        const quote = text.indexOf('"', chunkStart);
        if (quote < 0) {
          field += text.slice(chunkStart);
          pos = length;
          break;
        }
        field += text.slice(chunkStart, quote);
        if (text.charCodeAt(quote + 1) === 34) {
          field += '"';
          chunkStart = quote + 2;
        } else {
          pos = quote + 1;
          closed = true;
          break;
        }
      }
      if (closed) {
        if (nextDelim >= 0 && nextDelim < pos) nextDelim = text.indexOf(delim, pos);
        if (nextLF >= 0 && nextLF < pos) nextLF = text.indexOf('\n', pos);
        const end = Math.min(nextDelim < 0 ? length : nextDelim, nextLF < 0 ? length : nextLF);
        // Stray text between the closing quote and the delimiter is kept, not lost.
        if (end > pos) field += trimField(text.slice(pos, end));
        pos = end;
      } else {
        nextDelim = -1;
        nextLF = -1;
      }
    } else {
      if (nextDelim >= 0 && nextDelim < pos) nextDelim = text.indexOf(delim, pos);
      if (nextLF >= 0 && nextLF < pos) nextLF = text.indexOf('\n', pos);
      const end = Math.min(nextDelim < 0 ? length : nextDelim, nextLF < 0 ? length : nextLF);
      field = trimField(text.slice(pos, end));
      pos = end;
    }
    row.push(field);
    if (pos >= length) break;
    if (text.charCodeAt(pos) === 10) {
      rows.push(row);
      row = [];
    }
    pos++;
  }
  rows.push(row);
  return rows;
}

// Splits one record; kept for callers that hold a single line.
function parseCSVRow(row, delim) {
  return parseDelimitedText(row, delim)[0];
}

function padGrid(rows) {
  let columns = SHEET_MIN_COLUMNS;
  for (const row of rows) if (row.length > columns) columns = row.length;
  // One concat with a shared filler per short row: pushing cell by cell regrows each
  // row several times, which costs seconds on a million rows.
  const fillers = [];
  for (let i = 0; i < rows.length; i++) {
    const missing = columns - rows[i].length;
    if (missing > 0) {
      fillers[missing] ??= new Array(missing).fill('');
      rows[i] = rows[i].concat(fillers[missing]);
    }
  }
  while (rows.length < SHEET_MIN_ROWS) rows.push(new Array(columns).fill(''));
  return rows;
}

// Large texts give a compact grid (see "Large grids"), read in one go here.
function delimitedTextToGrid(text, delim) {
  if (text.length < COMPACT_GRID_MIN_CHARS) return padGrid(parseDelimitedText(text, delim));
  const scan = startRecordScan(text, delim);
  continueRecordScan(scan, text.length);
  return compactGridFromScan(scan);
}
