// The cell rules both grid stores share: the small in-memory grid and the compact store of a large
// file both sit above this file.

// The text of a cell value. Only a hand-written native document brings values that are not
// strings; saving writes them with this same rule.
export function gridCellText(value) {
  if (typeof value === 'string') return value;
  if (value === undefined) return '';
  if (typeof value === 'object' && value !== null) return JSON.stringify(value);
  return String(value);
}

export const SHEET_MIN_ROWS = 50;
export const SHEET_MIN_COLUMNS = 20;
