// The page's controls name the operation they run (data-action, with an optional
// data-argument); one listener runs it. No control carries handler text, so the content
// security policy allows no script but the page's own.

import { activeTabId } from './state.js';
import { toggleSidebar } from './shell.js';
import { closeTab, getActiveTab, newDocument } from './tabs.js';
import { answerDialog, askInDialog, pageDialog } from './dialog.js';
import { execBlock, execCmd, insertImage, insertTable } from './rich-editor.js';
import { liveEditor } from './live-editor.js';
import { bringEditedChunksIn } from './document-window.js';
import { selectAllInActiveView, undoInActiveView } from './edit-commands.js';
import { cancelOpens, openFile } from './opening.js';
import { exportFile, saveAsWordDocument, saveFile } from './saving.js';
import { discardDrafts, dismissRestartNotice, restoreDrafts } from './drafts.js';
import { closeFindBar, openFindBar, replaceAllMatches, replaceCurrentMatch, stepMatch } from './find-bar.js';

const PAGE_OPERATIONS = {
  openFile: () => openFile(),
  saveFile: () => saveFile(),
  exportFile: () => exportFile(),
  saveAsWordDocument: () => saveAsWordDocument(),
  newDocument: (type) => newDocument(type),
  execCmd: (command) => execCmd(command),
  execBlock: (tag) => execBlock(tag),
  insertTable: () => insertTable(),
  insertImage: () => insertImage(),
  toggleSidebar: () => toggleSidebar(),
  cancelOpens: () => cancelOpens(),
  answerDialog: (value) => answerDialog(value),
  restoreDrafts: () => restoreDrafts(),
  discardDrafts: () => discardDrafts(),
  dismissRestartNotice: () => dismissRestartNotice(),
  findNext: () => stepMatch(false),
  findPrevious: () => stepMatch(true),
  closeFindBar: () => closeFindBar(),
  replaceCurrentMatch: () => replaceCurrentMatch(),
  replaceAllMatches: () => replaceAllMatches(),
};

// What the host's menus may ask of the page, by the same names; the host runs an item through
// hostRunOperation. Operations that need an open document do nothing without one.
const MENU_OPERATIONS = {
  newDocument: (type) => newDocument(type),
  openFile: () => openFile(),
  saveFile: () => saveFile(),
  exportFile: () => exportFile(),
  saveAsWordDocument: () => saveAsWordDocument(),
  closeActiveTab: () => {
    if (getActiveTab()) closeTab(activeTabId);
  },
  toggleSidebar: () => toggleSidebar(),
  showShortcuts: () => showShortcuts(),
  find: () => openFindBar(false),
  replace: () => openFindBar(true),
  undo: () => undoInEditorWindow(false),
  redo: () => undoInEditorWindow(true),
  selectAll: () => selectAllInActiveView(),
};

// A large document's editor first takes back every block an undo step may change.
function undoInEditorWindow(redo) {
  if (!pageDialog && liveEditor && liveEditor.isConnected) bringEditedChunksIn(liveEditor);
  undoInActiveView(redo);
}

// Undo, redo and Select All also serve the text field of a dialog.
const DIALOG_MENU_OPERATIONS = new Set(['undo', 'redo', 'selectAll']);

export function hostRunOperation(name, argument) {
  if (typeof name !== 'string' || !Object.hasOwn(MENU_OPERATIONS, name)) return false;
  if (pageDialog && !DIALOG_MENU_OPERATIONS.has(name)) return false;
  MENU_OPERATIONS[name](argument);
  return true;
}

// The control whose operation an event runs. Documents are shown inside the editor area, and
// their markup never names one of the page's operations (the sanitizer drops the attribute);
// a control inside a document is ignored all the same.
function actionControl(event) {
  const control = event.target instanceof Element ? event.target.closest('[data-action]') : null;
  if (!control || control.closest('.editor-content, .spreadsheet')) return null;
  return Object.hasOwn(PAGE_OPERATIONS, control.dataset.action) ? control : null;
}

function runActionOf(event) {
  const control = actionControl(event);
  if (!control) return;
  const argument = control.localName === 'select' ? control.value : control.dataset.argument;
  PAGE_OPERATIONS[control.dataset.action](argument);
}

document.addEventListener('click', (event) => {
  if (actionControl(event)?.localName !== 'select') runActionOf(event);
});
document.addEventListener('change', (event) => {
  if (actionControl(event)?.localName === 'select') runActionOf(event);
});

const SHORTCUT_LIST = [
  ['Ctrl+N', 'New document'],
  ['Ctrl+O', 'Open a file'],
  ['Ctrl+S', 'Save'],
  ['Ctrl+W', 'Close the tab'],
  ['Ctrl+Tab, Ctrl+Page Down', 'Next tab'],
  ['Ctrl+Shift+Tab, Ctrl+Page Up', 'Previous tab'],
  ['Ctrl+F', 'Find'],
  ['Ctrl+H', 'Find and replace'],
  ['F3, Shift+F3', 'Next and previous match'],
  ['Ctrl+B, Ctrl+I, Ctrl+U', 'Bold, italic, underline'],
  ['Ctrl+Z, Shift+Ctrl+Z', 'Undo, redo'],
  ['Ctrl+Plus, Ctrl+Minus, Ctrl+0', 'Zoom'],
  ['Esc', 'Stop opening a file; close the find bar'],
];

function showShortcuts() {
  askInDialog({
    message: 'Keyboard Shortcuts',
    detail: SHORTCUT_LIST.map(([keys, what]) => keys + ': ' + what).join('\n'),
    buttons: [{ label: 'Close', value: 'close', focused: true }],
    cancel: 'close',
  });
}
