import { compactGridRow, compactGridStores, keptCompactGridRow } from './compact-grid.js';

export { gridCellText } from './grid-cells.js';

const DEFAULT_GRID_ROWS = 50;
const DEFAULT_GRID_COLUMNS = 20;

export function createDefaultGrid() {
  return Array.from({ length: DEFAULT_GRID_ROWS }, () => Array(DEFAULT_GRID_COLUMNS).fill(''));
}

// A … Z, AA, AB … AZ, BA … ZZ, AAA …: letters only, so that no label reads as a cell's address.
export function columnLabel(index) {
  let label = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) label = String.fromCharCode(65 + ((n - 1) % 26)) + label;
  return label;
}

export function isEmptyGridContent(content) {
  if (Array.isArray(content)) return content.length === 0;
  return !content || typeof content !== 'string';
}

// Row r of a grid, for readers that do not keep it: a large grid decodes it without holding
// on to it (see "Large grids").
export function gridRowAt(grid, r) {
  const store = compactGridStores.get(grid);
  return store ? compactGridRow(store, r) : grid[r];
}

// Writes one cell; gives false when row r is not a list of cells.
export function setGridCell(grid, r, c, text) {
  const store = compactGridStores.get(grid);
  const row = store ? keptCompactGridRow(store, r) : grid[r];
  if (!Array.isArray(row)) return false;
  row[c] = text;
  return true;
}

// Rows are visited one at a time, so that a large grid decodes each row only while it is
// written; holes in a list (which only script can make) are skipped as map would skip them.
export function forEachGridRow(grid, visit) {
  const compact = compactGridStores.has(grid);
  for (let r = 0; r < grid.length; r++) {
    if (compact || r in grid) visit(gridRowAt(grid, r), r);
  }
}
