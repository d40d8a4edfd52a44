// The Edit menu's operations that act on whichever view is shown: a view may do them itself
// (a grid has its own history and selection), else they are the engine's.

// Edit ▸ Undo and Redo: a cell being edited, a dialog and a view without its own history use
// the engine's editing history, which knows nothing of a grid's steps.

import { shownView, viewOfKind } from './views.js';

export function undoInActiveView(redo) {
  if (shownView()?.undo?.(redo)) return;
  document.execCommand(redo ? 'redo' : 'undo');
}

// Select All of the Edit menu: every cell of a grid shown, else the text of the document (or of
// the text field that has the focus), never the page around it.
export function selectAllInActiveView() {
  if (shownView()?.selectAll?.()) return;
  const focused = document.activeElement;
  const inTextField = focused?.isContentEditable || focused?.localName === 'input' || focused?.localName === 'textarea';
  const documentView = viewOfKind('document');
  const inDocument = documentView.hasFocus();
  if (!inTextField && !documentView.focus()) return;
  if ((inDocument || !inTextField) && documentView.selectWholeText()) return;
  document.execCommand('selectAll');
}
