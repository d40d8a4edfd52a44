// A range of cells on the clipboard: tab-separated text, as spreadsheets put it there and read it
// back (a field with a tab, a line break or a quote is quoted, quotes doubled), and an HTML table
// for documents. Pasted text is read by the same record rules as a tab-separated file.

import { escapeHtml } from './text.js';
import { parseDelimitedText } from './delimited-reader.js';
import { csvField } from './delimited-writer.js';

export function gridCellsToTsv(cells) {
  return cells.map((line) => line.map((text) => csvField(text, '\t')).join('\t')).join('\n') + '\n';
}

export function gridCellsToHtmlTable(cells) {
  const rows = cells.map(
    (line) =>
      '<tr>' + line.map((text) => '<td>' + escapeHtml(text).replace(/\n/g, '<br>') + '</td>').join('') + '</tr>',
  );
  return '<table>' + rows.join('') + '</table>';
}

// Rows of text from pasted tab-separated text. The line break that ends the last row is not a
// row of its own; rows are padded to one width, so that a paste fills a rectangle.
export function tsvToGridCells(text) {
  if (typeof text !== 'string' || text === '') return [];
  const rows = parseDelimitedText(text.replace(/\r\n?/g, '\n'), '\t');
  if (rows.length > 1 && rows[rows.length - 1].length === 1 && rows[rows.length - 1][0] === '') rows.pop();
  const width = rows.reduce((w, row) => Math.max(w, row.length), 0);
  for (const row of rows) while (row.length < width) row.push('');
  return rows;
}
