// Comma- and tab-separated text as rows of fields, by the record scan's rules (see the record
// store in compact-grid.js): one reader for every size of file.
function parseDelimitedText(text, delim) {
  const scan = startRecordScan(text, delim);
  continueRecordScan(scan, text.length);
  const store = { text, delim, starts: scan.starts, fieldCounts: scan.fieldCounts, scanned: scan.count };
  const rows = new Array(scan.count);
  for (let r = 0; r < scan.count; r++) {
    const fields = new Array(scan.fieldCounts[r]);
    fields.length = readStoredRecord(store, r, fields);
    rows[r] = fields;
  }
  return rows;
}

// Splits one record; kept for callers that hold a single line.
function parseCSVRow(row, delim) {
  return parseDelimitedText(row, delim)[0];
}

// The grid of a whole text, read in one go (opening reads large texts in steps instead).
function delimitedTextToGrid(text, delim) {
  const scan = startRecordScan(text, delim);
  continueRecordScan(scan, text.length);
  return compactGridFromScan(scan);
}
