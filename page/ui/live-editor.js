// The editor on screen and the last selection made in it. Toolbar controls may take the focus
// (the block-format menu must), and the command then has to act on the user's selection.

export let liveEditor = null;
export let editorSelection = null;

// `editor` is the one on screen from now on, with no selection made in it yet.
export function setLiveEditor(editor) {
  liveEditor = editor;
  editorSelection = null;
}

export function forgetEditorSelection() {
  editorSelection = null;
}

document.addEventListener('selectionchange', () => {
  const selection = window.getSelection();
  if (liveEditor && selection.rangeCount && liveEditor.contains(selection.anchorNode)) {
    editorSelection = selection.getRangeAt(0).cloneRange();
  }
});
