// The cell cursor and the selected range of a grid, as the keyboard of a data grid moves them.
// A selection is { row, col, anchorRow, anchorCol }: the cursor's cell and the range's other
// corner (the same cell when one cell is selected). Selecting everything leaves the cursor where
// it was, inside the range rather than at a corner of it: such a selection also holds the range
// itself (`range`), until the cursor moves; its anchor is then the cursor's cell, so that Shift
// extends from there.
export function gridSelection(row, col) {
  return { row, col, anchorRow: row, anchorCol: col };
}

export function gridSelectionAround(row, col, range) {
  return { row, col, anchorRow: row, anchorCol: col, range: { ...range } };
}

export function gridSelectionRange(selection) {
  if (selection.range) return { ...selection.range };
  return {
    top: Math.min(selection.row, selection.anchorRow),
    bottom: Math.max(selection.row, selection.anchorRow),
    left: Math.min(selection.col, selection.anchorCol),
    right: Math.max(selection.col, selection.anchorCol),
  };
}

export function clampGridSelection(selection, rows, columns) {
  const clamp = (value, count) => Math.max(0, Math.min(count - 1, value));
  const clamped = {
    row: clamp(selection.row, rows),
    col: clamp(selection.col, columns),
    anchorRow: clamp(selection.anchorRow, rows),
    anchorCol: clamp(selection.anchorCol, columns),
  };
  if (selection.range) {
    const { top, left, bottom, right } = selection.range;
    clamped.range = {
      top: clamp(top, rows),
      left: clamp(left, columns),
      bottom: clamp(bottom, rows),
      right: clamp(right, columns),
    };
  }
  return clamped;
}

// Where a key moves the cursor, in a grid of `rows` × `columns` with `pageRows` rows in view;
// null for a key that does not move it. Moves never wrap; Shift with an arrow, Home, End or a
// page key extends the range from its anchor, any other move leaves one cell selected. Tab and
// Enter move right and down (left and up with Shift). End goes to the last column of the used
// range (`used()`, { rows, columns }, asked only then: see usedGridExtent) in the cursor's row,
// Ctrl+End to its last row and column, as spreadsheets go to the last cell with data rather than
// to the rows and columns that pad the sheet.
export function movedGridSelection(selection, key, { shift = false, ctrl = false }, { rows, columns, pageRows, used }) {
  let { row, col } = selection;
  let extend = shift;
  switch (key) {
    case 'ArrowUp':
      row = ctrl ? 0 : row - 1;
      break;
    case 'ArrowDown':
      row = ctrl ? rows - 1 : row + 1;
      break;
    case 'ArrowLeft':
      col = ctrl ? 0 : col - 1;
      break;
    case 'ArrowRight':
      col = ctrl ? columns - 1 : col + 1;
      break;
    case 'Home':
      col = 0;
      if (ctrl) row = 0;
      break;
    case 'End': {
      const extent = used ? used() : { rows, columns };
      col = extent.columns - 1;
      if (ctrl) row = extent.rows - 1;
      break;
    }
    case 'PageUp':
      row -= Math.max(1, pageRows);
      break;
    case 'PageDown':
      row += Math.max(1, pageRows);
      break;
    case 'Tab':
      col += shift ? -1 : 1;
      extend = false;
      break;
    case 'Enter':
      row += shift ? -1 : 1;
      extend = false;
      break;
    default:
      return null;
  }
  row = Math.max(0, Math.min(rows - 1, row));
  col = Math.max(0, Math.min(columns - 1, col));
  return extend
    ? { row, col, anchorRow: selection.anchorRow, anchorCol: selection.anchorCol }
    : gridSelection(row, col);
}
