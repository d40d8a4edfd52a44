// What the grid's files share, below all of them: each tab's grid state and the grid on screen.

import { createGridHistory } from '../core/grid-edits.js';
import { gridSelection } from '../core/grid-cursor.js';

// The view's state per tab: the selection, the history of steps, the column widths set by hand,
// whether the first row is frozen and whether sorting keeps it as a header (null until the user
// says: see sortKeepsHeader).
export const gridStates = new WeakMap();
// The grid on screen: { tab, state, container, table, headerRow, body, windowed, partial }.
export let shownGrid = null;

export function setShownGrid(view) {
  shownGrid = view;
}

export function gridStateOf(tab) {
  let state = gridStates.get(tab);
  if (!state) {
    state = {
      selection: gridSelection(0, 0),
      history: createGridHistory(),
      widths: new Map(),
      frozen: false,
      keepHeader: null,
      editing: null,
      busy: false,
    };
    gridStates.set(tab, state);
  }
  return state;
}
