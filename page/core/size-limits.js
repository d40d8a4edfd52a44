// What the page takes on at most, and the words it uses when a file passes a limit. A file is
// weighed before a byte of it is read: the web process holds a file's text (as 16-bit characters,
// or for a grid as its UTF-8 bytes) and builds a view on top, so what an open costs is a multiple
// of the file's size, measured for each kind of document (the benchmark's hostile section). A file whose cost would pass the
// ceiling below is refused up front, naming the largest file of its kind that opens.

// What one open may cost the web process at most. WebKit tells a page nothing of the machine's
// memory, so the ceiling is stated: it fits beside the rest of a desktop on a machine of 8 GB.

import { formatSize } from './text.js';

const OPEN_MEMORY_CEILING_BYTES = 3 * 1024 * 1024 * 1024;

// Bytes of the web process per byte of file, as measured on large files of each kind (the empty
// app's own memory left out), with a margin: a grid peaks at 3.2 times its file while it is read
// (the 1,000,000- and 5,000,000-row CSVs: the engine's pieces of the read wait for collection)
// and holds 1.1 to 1.3 times once open, a text file 8.1 times (30 MB), a rich document 67 times
// (a .nlx of half a million paragraphs). Kinds not named here are never read.
const OPEN_COST_PER_BYTE = {
  grid: 4,
  text: 12,
  rich: 90,
};

const OPEN_KIND_NAMES = { grid: 'table', text: 'text file', rich: 'document' };

// The kind of document a file of this extension opens as, for its cost; null when it is not read.
function openCostKind(ext) {
  if (ext === 'csv' || ext === 'tsv') return 'grid';
  if (ext === 'txt' || ext === 'json' || ext === 'xml') return 'text';
  if (ext === 'md' || ext === 'html' || ext === 'htm' || ext === 'nlx') return 'rich';
  return null;
}

// The largest file of a kind that opens, in bytes.
export function largestOpenedFile(kind) {
  return Math.floor(OPEN_MEMORY_CEILING_BYTES / OPEN_COST_PER_BYTE[kind]);
}

// Sizes of a gigabyte and more read as such, the rest as formatSize gives them.
function formatLimitSize(bytes) {
  const gigabyte = 1024 * 1024 * 1024;
  return bytes < gigabyte ? formatSize(bytes) : (bytes / gigabyte).toFixed(1) + ' GB';
}

// Why a file of `size` bytes is not opened, or '' when it may be.
export function openSizeRefusal(name, ext, size) {
  const kind = openCostKind(ext);
  if (!kind || size <= largestOpenedFile(kind)) return '';
  return (
    '“' +
    name +
    '” (' +
    formatLimitSize(size) +
    ') is too large to open: a ' +
    OPEN_KIND_NAMES[kind] +
    ' opens up to ' +
    formatLimitSize(largestOpenedFile(kind)) +
    ', so that it fits in ' +
    formatLimitSize(OPEN_MEMORY_CEILING_BYTES) +
    ' of memory. Nothing was opened.'
  );
}

// A grid draws every column of its rows, so a line of millions of fields cannot be shown; no
// spreadsheet goes past this many columns either.
export const GRID_MAX_COLUMNS = 16384;

export function gridColumnsRefusal(name, columns) {
  if (columns <= GRID_MAX_COLUMNS) return '';
  return (
    '“' +
    name +
    '” has a line of ' +
    columns.toLocaleString('en-US') +
    ' fields: a table shows at most ' +
    GRID_MAX_COLUMNS.toLocaleString('en-US') +
    ' columns. Nothing was opened.'
  );
}

// A cell shows this much of its text at most; the rest is cut with a marker, and stays in the
// document, saved as it was. Far more than any screen shows in a cell.
export const GRID_CELL_SHOWN_CHARS = 2000;
// Longer cells are not edited in place, which would lay all of their text out at once; typing
// over one replaces it.
export const GRID_CELL_EDITED_CHARS = 100000;

// `length`: of the whole text, where `text` is its head only (see gridShownRowAt).
export function shownCellText(text, length = text.length) {
  if (length <= GRID_CELL_SHOWN_CHARS) return text;
  const rest = length - GRID_CELL_SHOWN_CHARS;
  return text.slice(0, GRID_CELL_SHOWN_CHARS) + ' … [' + groupedCount(rest) + ' more characters]';
}

// A whole number with its thousands grouped by commas, as toLocaleString('en-US') writes it: the
// engine's first use of a number format took a grid's first frame more than ten milliseconds.
export function groupedCount(count) {
  return String(count).replace(/\B(?=(\d{3})+$)/g, ',');
}

// Rich-text documents from this size on are handled with care for their size (the page's
// large-documents.js): kept in parts, shown a part at a time, their markup put together only
// when something reads it.
export const LARGE_DOCUMENT_CHARS = 100000;
