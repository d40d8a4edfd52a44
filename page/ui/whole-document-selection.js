// Select All in a large document's editor (document-window.js) selects the whole document as a
// state of the window rather than as a range: the engine lays out about a megabyte of text a
// second, so bringing every held chunk in to select it held the page for seconds (24 s for a
// 20 MB text). The window's content is selected, the held chunks look selected, and what acts on
// a selection acts on all of it: Copy and Cut give the whole document's text and markup, and an
// edit over it (typing, Delete, Paste, Cut) replaces the whole document as one undo step
// (held-edits.js). Any other selection ends the state. What acts on the state is in
// whole-document-edits.js.

// A large document's editor holds only the blocks around the view: Select All takes the held
// ones with them, where they are. Any other editor is left to the engine's Select All.

import { registerView } from './views.js';
import { liveEditor } from './live-editor.js';
import { isWindowedEditor, windowOf } from './document-blocks.js';

registerView('document', {
  selectWholeText() {
    if (!isWindowedEditor(liveEditor)) return false;
    selectWholeDocument(liveEditor);
    return true;
  },
});

export function selectWholeDocument(editor) {
  const win = windowOf(editor);
  if (!win) return;
  win.keptSelection = null;
  win.wholeSelected = true;
  editor.classList.add('whole-document-selected');
  editor.focus({ preventScroll: true });
  selectWindowContent(editor);
}

export function selectWindowContent(editor) {
  window.getSelection().setBaseAndExtent(editor, 0, editor, editor.childNodes.length);
}

export function leaveWholeSelection(editor) {
  const win = windowOf(editor);
  if (!win?.wholeSelected) return;
  win.wholeSelected = false;
  editor.classList.remove('whole-document-selected');
}

// Whether the selection holds all of the window's text: the engine moves the ends of a selection
// of everything into the first and last text.
export function selectionCoversWindow(editor) {
  const selection = window.getSelection();
  if (!selection.rangeCount) return false;
  const range = selection.getRangeAt(0);
  if (range.startContainer !== editor && !editor.contains(range.startContainer)) return false;
  if (range.endContainer !== editor && !editor.contains(range.endContainer)) return false;
  const outside = document.createRange();
  outside.setStart(editor, 0);
  outside.setEnd(range.startContainer, range.startOffset);
  if (outside.toString() !== '') return false;
  outside.setStart(range.endContainer, range.endOffset);
  outside.setEnd(editor, editor.childNodes.length);
  return outside.toString() === '';
}

// Whether the selection is the editor's: a control that takes the focus for a while (the block
// menu, the find bar) leaves the editor's selection as it was.
export function selectionInEditor(editor) {
  const selection = window.getSelection();
  return selection.rangeCount > 0 && (selection.anchorNode === editor || editor.contains(selection.anchorNode));
}

// A click or an arrow key in the editor ends the state.
document.addEventListener('selectionchange', () => {
  const editor = liveEditor;
  if (!editor || !windowOf(editor)?.wholeSelected || !selectionInEditor(editor)) return;
  if (!selectionCoversWindow(editor)) leaveWholeSelection(editor);
});
