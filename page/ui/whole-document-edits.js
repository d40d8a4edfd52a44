// What acts on a whole document selected (whole-document-selection.js): Copy and Cut give the
// whole document's text and markup, an edit over it replaces the whole document (held-edits.js),
// and a format brings every held chunk in.

import { documentText } from '../core/document-text.js';
import { activeTabAsItIs } from './tabs.js';
import { documentNodes, editorMarkup, windowOf } from './document-blocks.js';
import { bringWholeDocumentIn, onDocumentWindowOpen } from './document-window.js';
import { leaveWholeSelection, selectWindowContent, selectionCoversWindow } from './whole-document-selection.js';
import { holdWholeDocumentReplacement } from './held-edits.js';

// A format reaches every character: the engine needs all of them in, at its cost of laying out
// the whole document.
export function bringWholeSelectionIn(editor) {
  if (!windowOf(editor)?.wholeSelected) return;
  leaveWholeSelection(editor);
  bringWholeDocumentIn(editor);
  selectWindowContent(editor);
}

// The document's top-level nodes, held ones included, as one fragment-like tree for
// documentText.
function wholeDocumentTree(editor) {
  return { nodeType: 11, childNodes: documentNodes(editor) };
}

function watchWholeSelection(editor, win) {
  const copyWhole = (event) => {
    if (!win.wholeSelected || !selectionCoversWindow(editor)) return false;
    event.preventDefault();
    event.clipboardData.setData('text/plain', documentText(wholeDocumentTree(editor)));
    // A text file's markup adds nothing to its text, and putting together that of megabytes
    // held the page for a third of a second.
    if (activeTabAsItIs()?.type !== 'txt') event.clipboardData.setData('text/html', editorMarkup(editor));
    return true;
  };
  editor.addEventListener('copy', copyWhole);
  editor.addEventListener('cut', (event) => {
    if (!copyWhole(event)) return;
    holdWholeDocumentReplacement(editor);
    document.execCommand('delete');
  });
  // Paste is taken over by the editor's own handler (it inserts the markup itself): the held
  // chunks go before either acts.
  editor.addEventListener(
    'paste',
    () => {
      if (win.wholeSelected && selectionCoversWindow(editor)) holdWholeDocumentReplacement(editor);
    },
    true,
  );
  editor.addEventListener('beforeinput', (event) => {
    if (!win.wholeSelected) return;
    const type = event.inputType;
    if (type.startsWith('history') || !selectionCoversWindow(editor)) {
      leaveWholeSelection(editor);
    } else if (type.startsWith('format')) {
      bringWholeSelectionIn(editor);
    } else {
      holdWholeDocumentReplacement(editor);
    }
  });
}

onDocumentWindowOpen(watchWholeSelection);
