// The rich-text editor: the document view of every text document.

import { gridCellText } from '../core/grid-model.js';
import {
  EMPTY_EDITOR_MARKUP,
  EMPTY_TEXT_NOTE_MARKUP,
  MAX_TABLE_COLUMNS,
  MAX_TABLE_ROWS,
  readTableSize,
  tableMarkup,
} from '../core/document-markup.js';
import { LARGE_DOCUMENT_CHARS } from '../core/size-limits.js';
import { registerView } from './views.js';
import { pageElements } from './state.js';
import { NEW_DOCUMENT_MARKUP, noteEdit, renderTabs } from './tabs.js';
import { updateStatus } from './status-bar.js';
import { askInDialog } from './dialog.js';
import { editorSelection, liveEditor, setLiveEditor } from './live-editor.js';
import { childrenMarkup } from './markup-nodes.js';
import { sanitizeMarkup } from './sanitizer.js';
import { takePreparedDocument } from './prepared-store.js';
import { prepareLargeDocument } from './prepared-documents.js';
import { deferEditStore, fillLargeEditor } from './large-documents.js';
import { trackDocumentParts } from './document-parts.js';
import { bringWholeSelectionIn } from './whole-document-edits.js';

// Text documents of every kind (rich text, plain text, Markdown, a presentation's text) are
// shown in the rich-text editor; one open for reading only has no format toolbar.
registerView('document', {
  show(area, tab) {
    pageElements.formatToolbar.classList.toggle('hidden', Boolean(tab.readOnly));
    renderRichEditor(area, tab);
  },
  isShown: () => Boolean(liveEditor?.isConnected),
  focus() {
    if (!liveEditor?.isConnected) return false;
    liveEditor.focus();
    return true;
  },
  hasFocus: () => Boolean(liveEditor) && document.activeElement === liveEditor,
});

export function renderRichEditor(area, tab) {
  area.replaceChildren();
  const editor = document.createElement('div');
  editor.className = 'editor-content';
  // A presentation's text is shown for reading: it could not be written back into its slides.
  editor.contentEditable = tab.readOnly ? 'false' : 'true';
  editor.setAttribute('role', 'textbox');
  editor.setAttribute('aria-multiline', 'true');
  editor.setAttribute('aria-label', tab.name);
  // A plain-text note is one preformatted text in a fixed-width font: white space, tabs and all,
  // is kept as typed, and Tab types a tab (keyboard.js).
  const textNote = tab.type === 'txt';
  editor.classList.toggle('text-note', textNote);
  let large = typeof tab.content === 'string' && tab.content.length >= LARGE_DOCUMENT_CHARS;
  if (!tab.content) {
    editor.innerHTML = textNote ? EMPTY_TEXT_NOTE_MARKUP : EMPTY_EDITOR_MARKUP;
  } else if (large) {
    showLargeDocument(editor, tab);
  } else if (typeof tab.content === 'string') {
    editor.innerHTML = sanitizeMarkup(tab.content);
  } else {
    // Only a hand-written native document brings a list or an object here: show its text.
    const paragraph = document.createElement('p');
    paragraph.textContent = gridCellText(tab.content);
    editor.append(paragraph);
  }
  editor.addEventListener('input', () => {
    noteEdit(tab);
    if (large) {
      deferEditStore(tab, editor);
      renderTabs();
      pageElements.statusModified.textContent = '(modified)';
      return;
    }
    tab.content = childrenMarkup(editor);
    large = tab.content.length >= LARGE_DOCUMENT_CHARS;
    if (large) trackDocumentParts(editor, tab);
    renderTabs();
    updateStatus(tab);
  });
  editor.addEventListener('paste', (ev) => {
    if (insertTransferredText(ev.clipboardData, textNote)) ev.preventDefault();
  });
  editor.addEventListener('drop', (ev) => {
    ev.preventDefault();
    const range = document.caretRangeFromPoint(ev.clientX, ev.clientY);
    if (range && editor.contains(range.startContainer)) {
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
      insertTransferredText(ev.dataTransfer, textNote);
    }
  });
  setLiveEditor(editor);
  area.append(editor);
  editor.focus();
  // The first words typed into a new document replace its placeholder title, as a template's
  // placeholder is replaced, rather than land in front of it.
  if (tab.content === NEW_DOCUMENT_MARKUP) window.getSelection().selectAllChildren(editor.firstChild);
}

// A large document's editor is filled once its markup is sanitized and parsed (an open has done
// that already; else it is done in steps, see prepared-documents.js). Until then the editor is
// empty, says it is busy, and takes no input.
function showLargeDocument(editor, tab) {
  const source = tab.content;
  const prepared = takePreparedDocument(source);
  if (prepared) {
    fillLargeEditor(editor, prepared.html, prepared);
    trackDocumentParts(editor, tab);
    return;
  }
  const editable = editor.contentEditable;
  editor.contentEditable = 'false';
  editor.setAttribute('aria-busy', 'true');
  const stillShown = () => editor.isConnected && liveEditor === editor && tab.content === source;
  const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
  const show = (fill) => {
    if (!stillShown()) return;
    fill();
    editor.contentEditable = editable;
    editor.removeAttribute('aria-busy');
    if (document.activeElement === document.body) editor.focus();
  };
  prepareLargeDocument(source, nextTurn, () => !stillShown()).then(
    (ready) => ready && show(() => showLargeDocument(editor, tab)),
    // Should the steps fail, the document is still shown, made in one step as before.
    (error) => {
      console.error(error);
      show(() => {
        fillLargeEditor(editor, sanitizeMarkup(source));
        trackDocumentParts(editor, tab);
      });
    },
  );
}

// Inserts pasted or dropped data at the selection: markup only once sanitized, else plain text;
// a plain-text note takes the plain text only, whose tabs and spaces markup would collapse.
// Returns whether there was text to insert.
function insertTransferredText(data, plainOnly = false) {
  if (!data) return false;
  const html = plainOnly ? '' : data.getData('text/html');
  if (html) {
    document.execCommand('insertHTML', false, sanitizeMarkup(html));
    return true;
  }
  const text = data.getData('text/plain');
  if (text) {
    document.execCommand('insertText', false, text);
    return true;
  }
  return false;
}

// Puts the caret back into the editor when a toolbar control has moved it out.
function restoreEditorSelection() {
  if (!liveEditor || !liveEditor.isConnected || !editorSelection) return;
  const selection = window.getSelection();
  if (selection.rangeCount && liveEditor.contains(selection.anchorNode)) return;
  if (!liveEditor.contains(editorSelection.startContainer)) return;
  liveEditor.focus();
  selection.removeAllRanges();
  selection.addRange(editorSelection);
}

export function execCmd(cmd, val) {
  restoreEditorSelection();
  if (liveEditor) bringWholeSelectionIn(liveEditor);
  if (val === undefined || val === '') document.execCommand(cmd, false);
  else document.execCommand(cmd, false, val);
}

export function execBlock(tag) {
  resetBlockFormatMenu();
  if (tag) execCmd('formatBlock', tag);
}

// Back to "Format" at once, so the same block can be chosen twice in a row. Setting the
// selected index is not enough: WebKit fires no change for the option chosen last, even after
// script moved the menu away from it. A fresh copy of the menu has no such memory.
function resetBlockFormatMenu() {
  const fresh = pageElements.blockFormat.cloneNode(true);
  fresh.selectedIndex = 0;
  pageElements.blockFormat.replaceWith(fresh);
  pageElements.blockFormat = fresh;
}

// Rows and columns in one question; answers read as readTableSize reads them.
export async function insertTable() {
  const answer = await askInDialog({
    message: 'Insert Table',
    fields: [
      { name: 'rows', label: 'Rows', value: '3', max: MAX_TABLE_ROWS },
      { name: 'columns', label: 'Columns', value: '3', max: MAX_TABLE_COLUMNS },
    ],
    buttons: [
      { label: 'Cancel', value: 'cancel' },
      { label: 'Insert', value: 'insert', kind: 'primary', focused: true },
    ],
    cancel: 'cancel',
  });
  if (answer.value !== 'insert' || answer.fields.rows === '' || answer.fields.columns === '') return;
  const rows = readTableSize(answer.fields.rows, MAX_TABLE_ROWS);
  const columns = readTableSize(answer.fields.columns, MAX_TABLE_COLUMNS);
  const editor = liveEditor;
  const tablesBefore = editor ? new Set(editor.querySelectorAll('table')) : new Set();
  execCmd('insertHTML', tableMarkup(rows, columns));
  // The caret goes into the first cell, its text selected as Tab selects a cell's, so that what is
  // typed next fills the table rather than the paragraph after it.
  if (!editor || !editor.isConnected || liveEditor !== editor) return;
  const table = Array.from(editor.querySelectorAll('table')).find((t) => !tablesBefore.has(t));
  const cell = table && table.querySelector('th, td');
  if (!cell) return;
  editor.focus({ preventScroll: true });
  cell.scrollIntoView({ block: 'nearest' });
  const range = document.createRange();
  range.selectNodeContents(cell);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

// The input is the page's own, kept in it: one made for the call and held by nothing but its
// handler could be collected while the chooser was open, and the choice would then reach nothing.
export function insertImage() {
  const input = pageElements.imageInput;
  input.onchange = () => {
    const file = input.files[0];
    // Cleared, so that choosing the same file again is a change too.
    input.value = '';
    if (file) readChosenImage(file);
  };
  input.click();
}

// A file the engine cannot show as an image (the chooser offers all files too) is refused, and
// the document stays as it was.
function readChosenImage(file) {
  const refuse = () =>
    askInDialog({
      message: '“' + file.name + '” could not be read as an image',
      detail: 'Nothing was inserted.',
      buttons: [{ label: 'OK', value: 'ok', kind: 'primary', focused: true }],
      cancel: 'ok',
    });
  const reader = new FileReader();
  reader.onerror = refuse;
  reader.onload = () => {
    const address = String(reader.result);
    // Saving as Word and reading back want the image's own type in its address.
    if (!address.startsWith('data:image/')) {
      refuse();
      return;
    }
    const probe = new Image();
    probe.onerror = refuse;
    probe.onload = () => {
      const source = address.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
      execCmd('insertHTML', '<img src="' + source + '" style="max-width:100%">');
    };
    probe.src = address;
  };
  reader.readAsDataURL(file);
}

// TEMPORARY, for the test bridge of app.js: lets a test replace renderRichEditor.
export function replaceRenderRichEditorForTests(value) {
  // eslint-disable-next-line no-func-assign
  renderRichEditor = value;
}
