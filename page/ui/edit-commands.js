// The Edit menu's operations that act on whichever view is shown: a grid has its own history
// and selection, every other view the engine's.

// Whether the Edit menu acts on the grid on screen: not while a dialog is up or a cell is being
// edited, when the engine's editing has the keys.
function editMenuActsOnGrid() {
  const grid = shownGrid;
  return (
    !pageDialog && grid !== null && grid.container.isConnected && getActiveTab() === grid.tab && !grid.state.editing
  );
}

// Edit ▸ Undo and Redo: a grid on screen undoes its own steps; a cell being edited, a dialog and
// every other view use the engine's editing history, which knows nothing of the grid's steps.
function undoInActiveView(redo) {
  if (editMenuActsOnGrid()) {
    gridUndo(redo);
    return;
  }
  document.execCommand(redo ? 'redo' : 'undo');
}

// Select All of the Edit menu: every cell of a grid shown, else the text of the document (or of
// the text field that has the focus), never the page around it.
function selectAllInActiveView() {
  if (editMenuActsOnGrid()) {
    if (shownGrid.state.busy) return;
    shownGrid.container.focus();
    selectWholeGrid();
    return;
  }
  const focused = document.activeElement;
  const inTextField = focused?.isContentEditable || focused?.localName === 'input' || focused?.localName === 'textarea';
  if (!inTextField) {
    if (!liveEditor?.isConnected) return;
    liveEditor.focus();
  }
  // A large document's editor holds only the blocks around the view: the held ones are selected
  // with them, where they are.
  if ((focused === liveEditor || !inTextField) && isWindowedEditor(liveEditor)) selectWholeDocument(liveEditor);
  else document.execCommand('selectAll');
}
