// The views that draw a tab into the editor area, one per kind of tab, behind one contract, so
// that tabs, the find bar, saving, drafts and the Edit menu ask the view and never reach into
// it. Each file of a view registers the members it provides:
//   show(area, tab)      draws the tab into the area and gives it the keys
//   hide()               lets go of what the view drew (observers, timers, pages being drawn)
//   flushPendingEdits()  stores an edit still pending in the view into its tab's content
//   isShown()            whether the view is on screen now
//   focus()              gives the keys back to the view; false when it is not on screen
//   finder               the find bar's search: { run(fromSelection, keepIndex), step(backward),
//                        stop(), replace?(), replaceAll?() }
//   undo?(redo), selectAll?()  the Edit menu's operations the view does itself; each says
//                        whether it did, or leaves the operation to the engine's editing
//   statusInsteadOfWords?(tab)  what the status bar shows in place of a word count (a PDF's page)
//   countWordsLater?(tab)  counts the tab's words itself and shows them later; false when it
//                        leaves counting to the status bar
//   exportedText?(tab)   resolves to the text Export writes, for a view whose tab has no markup
//                        to export (a PDF)
//   contentParts?(tab)   the parts a large document on screen is kept in, or null (drafts
//                        write them a part at a time)
//   editUnderWay?(tab)   a cell being typed into whose text differs from the cell's, or null:
//                        a draft keeps it before the grid does
// The document view also answers hasFocus() and selectWholeText() (a large document's held
// blocks with the rest), for the Edit menu's Select All in whatever text field has the keys.
// Kinds are listed in the order their pending edits are stored: a document's typing before a
// grid's cell being edited, as reading any tab's content has always done.
const viewsByKind = new Map([
  ['document', { kind: 'document' }],
  ['grid', { kind: 'grid' }],
  ['pdf', { kind: 'pdf' }],
]);

export function registerView(kind, members) {
  Object.assign(viewsByKind.get(kind), members);
}

function viewKindOf(tab) {
  if (tab.type === 'sheet' || tab.type === 'csv') return 'grid';
  if (tab.type === 'pdf' && tab.pdf) return 'pdf';
  return 'document';
}

export function viewOf(tab) {
  return tab ? viewsByKind.get(viewKindOf(tab)) : null;
}

export function viewOfKind(kind) {
  return viewsByKind.get(kind);
}

// The view on screen, or null on the welcome screen.
export function shownView() {
  for (const view of viewsByKind.values()) if (view.isShown?.()) return view;
  return null;
}

export function flushPendingViewEdits() {
  for (const view of viewsByKind.values()) view.flushPendingEdits?.();
}

export function hideViews() {
  for (const view of viewsByKind.values()) view.hide?.();
}

export function allViews() {
  return [...viewsByKind.values()];
}
