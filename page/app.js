// The page's one script: the bundler starts here, and the files run in the order their imports
// give (each after the files it imports), beginning with these.
import './core/text.js';
import './core/document-text.js';
import './core/text-file.js';
import './core/file-kind.js';
import './core/size-limits.js';
import './core/grid-cells.js';
import './core/grid-model.js';
import './core/compact-grid.js';
import './core/delimited-reader.js';
import './core/delimited-writer.js';
import './core/grid-edits.js';
import './core/grid-cursor.js';
import './core/grid-clipboard.js';
import './core/grid-sort.js';
import './core/document-markup.js';
import './core/markup-pieces.js';
import './core/markdown.js';
import './core/markdown-writer.js';
import './core/markdown-source.js';
import './core/native-format.js';
import './core/html-export.js';
import './core/recent-list.js';
import './core/word-count.js';
import './core/text-search.js';
import './core/grid-search.js';
import './core/draft-records.js';
import './core/office-package.js';
import './core/workbook-reader.js';
import './core/presentation-reader.js';
import './ui/tab-events.js';
import './ui/views.js';
import './ui/state.js';
import './ui/shell.js';
import './ui/tabs.js';
import './ui/status-bar.js';
import './ui/dialog.js';
import './ui/markup-nodes.js';
import './ui/live-editor.js';
import './ui/find-tasks.js';
import './ui/prepared-store.js';
import './ui/sanitizer.js';
import './ui/prepared-documents.js';
import './ui/document-blocks.js';
import './ui/document-parts.js';
import './ui/whole-document-selection.js';
import './ui/document-window.js';
import './ui/large-documents.js';
import './ui/held-edits.js';
import './ui/whole-document-edits.js';
import './ui/find-bar.js';
import './ui/rich-editor.js';
import './ui/grid-state.js';
import './ui/grid-view.js';
import './ui/grid-window.js';
import './ui/grid-keys.js';
import './ui/grid-commands.js';
import './ui/edit-commands.js';
import './ui/libraries.js';
import './ui/office-files.js';
import './ui/docx-writer.js';
import './ui/pdf-view.js';
import './ui/opening.js';
import './ui/saving.js';
import './ui/drafts.js';
import './ui/recent-files.js';
import './ui/actions.js';
import './ui/grid-find.js';
import './ui/pdf-find.js';
import './ui/keyboard.js';
import './ui/shortcuts.js';
import './ui/font-warmup.js';
import './ui/startup.js';

import { shownCellText } from './core/size-limits.js';
import { gridCellText, gridRowAt } from './core/grid-model.js';
import {
  compactGridStores,
  delimitedTextToCompactGrid,
  replaceDelimitedTextToCompactGridForTests,
} from './core/compact-grid.js';
import { csvField, gridToCsv } from './core/delimited-writer.js';
import { gridSelection } from './core/grid-cursor.js';
import { preformattedHtmlInSteps, replacePreformattedHtmlInStepsForTests } from './core/document-markup.js';
import { exportPageHtml } from './core/html-export.js';
import { readWorkbook, replaceReadWorkbookForTests } from './core/workbook-reader.js';
import { activeTabId, pageElements, tabCounter, tabs } from './ui/state.js';
import { closeTab, createTab, getActiveTab, newDocument, removeTab, switchTab } from './ui/tabs.js';
import { markupText } from './ui/status-bar.js';
import { SANITIZER_SETTINGS, replaceSanitizeMarkupForTests, sanitizeMarkup } from './ui/sanitizer.js';
import { prepareLargeDocument, replacePrepareLargeDocumentForTests } from './ui/prepared-documents.js';
import { takePreparedDocument } from './ui/prepared-store.js';
import { renderRichEditor, replaceRenderRichEditorForTests } from './ui/rich-editor.js';
import { liveEditor } from './ui/live-editor.js';
import { splitLongPreformattedBlocks } from './ui/markup-nodes.js';
import { deferredAddresses, editorMarkup, heldBlocks } from './ui/document-blocks.js';
import {
  fillLargeEditor,
  replaceFillLargeEditorForTests,
  replaceSetDeferredAddressesInStepsForTests,
  setDeferredAddressesInSteps,
  showHeldBlocks,
} from './ui/large-documents.js';
import { paintGridSelection, scrollGridCursorIntoView, setGridColumnWidth } from './ui/grid-view.js';
import { gridStates } from './ui/grid-state.js';
import { gridWindow } from './ui/grid-window.js';
import { sortGridRows } from './ui/grid-commands.js';
import {
  LAZY_LIBRARIES,
  loadLibrary,
  replaceLoadLibraryForTests,
  replaceStartClassicWorkerForTests,
  startClassicWorker,
} from './ui/libraries.js';
import {
  convertDocxInWorker,
  readWorkbookInWorker,
  replaceConvertDocxInWorkerForTests,
  replaceReadWorkbookInWorkerForTests,
  replaceSanitizeMarkupInStepsForTests,
  sanitizeMarkupInSteps,
} from './ui/office-files.js';
import { pdfLibrary, pdfShown, replacePdfLibraryForTests } from './ui/pdf-view.js';
import { findOpenRule, openAsTab, openFile } from './ui/opening.js';
import {
  exportFile,
  hostDownloadFinished,
  replaceSaveTabForTests,
  saveAsWordDocument,
  saveFile,
  saveTab,
  tabPlainText,
  textFileText,
} from './ui/saving.js';
import {
  DRAFT_SOURCE_PART_BYTES,
  discardAllDrafts,
  draftElements,
  draftOffer,
  draftOfferBusy,
  draftRun,
  draftSourceTurn,
  draftTimer,
  draftTransaction,
  draftWorkTimes,
  draftedTabs,
  draftsInWrite,
  dropDraft,
  flushDrafts,
  hostDiscardDrafts,
  hostUnsavedDocuments,
  onDraftTimer,
  pendingDrafts,
  readDraftParts,
  replaceDraftSourceTurnForTests,
  replaceOnDraftTimerForTests,
  replaceScheduleDraftForTests,
  replaceUserAtWorkForTests,
  replaceWritePendingDraftsForTests,
  scheduleDraft,
  userAtWork,
  writePendingDrafts,
} from './ui/drafts.js';
import { recentFiles } from './ui/recent-files.js';
import { hostRunOperation } from './ui/actions.js';
import {
  closeFindBar,
  documentReplaceAll,
  findState,
  openFindBar,
  replaceAllMatches,
  replaceCurrentMatch,
  replaceShowDocumentMatchesForTests,
  runFind,
  showDocumentMatches,
} from './ui/find-bar.js';
import {
  goToGridMatch,
  replaceGoToGridMatchForTests,
  replaceShowGridFindCountForTests,
  showGridFindCount,
} from './ui/grid-find.js';

// The functions the native host calls by name (host/src): they stay on the window.
Object.assign(window, { hostDiscardDrafts, hostDownloadFinished, hostRunOperation, hostUnsavedDocuments });

// The test interface: what the end-to-end tests and the benchmark may read of the page beyond
// what its screen shows (e2e/README.md lists it). Each function reads the live value.
//   tabs()         the tab records in the tab bar's order ({ id, name, type, content, modified,
//                  file, … }), as the page keeps them: an edit pending in a view is not stored yet
//   activeTabId()  the active tab's id, or null on the welcome screen
//   lastTabId()    the last tab id handed out; a new tab takes the next one, and an open that
//                  failed gives back the ids it took
//   draftsWritten() whether every edit's draft is written: none due, none waiting for its
//                  moment, none being written
window.nolviTest = Object.freeze({
  tabs: () => tabs,
  activeTabId: () => activeTabId,
  lastTabId: () => tabCounter,
  draftsWritten: () => pendingDrafts.size === 0 && draftTimer === null && draftsInWrite.size === 0,
});

// TEMPORARY: the end-to-end tests and the benchmark run functions in the page (app.js(() => …))
// that name these page-internal bindings, which were globals when the page was one script of
// joined files. Each is a getter, so a test reads the live value. Generated from the names
// e2e/ and bench/ use; it goes once they reach the page through a small test interface.
// A few are replaced by tests, through their owner module.
const TEST_BRIDGE = {
  DRAFT_SOURCE_PART_BYTES: [() => DRAFT_SOURCE_PART_BYTES],
  LAZY_LIBRARIES: [() => LAZY_LIBRARIES],
  SANITIZER_SETTINGS: [() => SANITIZER_SETTINGS],
  closeFindBar: [() => closeFindBar],
  closeTab: [() => closeTab],
  compactGridStores: [() => compactGridStores],
  convertDocxInWorker: [() => convertDocxInWorker, replaceConvertDocxInWorkerForTests],
  createTab: [() => createTab],
  csvField: [() => csvField],
  deferredAddresses: [() => deferredAddresses],
  delimitedTextToCompactGrid: [() => delimitedTextToCompactGrid, replaceDelimitedTextToCompactGridForTests],
  discardAllDrafts: [() => discardAllDrafts],
  documentReplaceAll: [() => documentReplaceAll],
  draftElements: [() => draftElements],
  draftOffer: [() => draftOffer],
  draftOfferBusy: [() => draftOfferBusy],
  draftRun: [() => draftRun],
  draftSourceTurn: [() => draftSourceTurn, replaceDraftSourceTurnForTests],
  draftTransaction: [() => draftTransaction],
  draftWorkTimes: [() => draftWorkTimes],
  draftedTabs: [() => draftedTabs],
  dropDraft: [() => dropDraft],
  editorMarkup: [() => editorMarkup],
  exportFile: [() => exportFile],
  exportPageHtml: [() => exportPageHtml],
  fillLargeEditor: [() => fillLargeEditor, replaceFillLargeEditorForTests],
  findOpenRule: [() => findOpenRule],
  findState: [() => findState],
  flushDrafts: [() => flushDrafts],
  getActiveTab: [() => getActiveTab],
  goToGridMatch: [() => goToGridMatch, replaceGoToGridMatchForTests],
  gridCellText: [() => gridCellText],
  gridRowAt: [() => gridRowAt],
  gridSelection: [() => gridSelection],
  gridStates: [() => gridStates],
  gridToCsv: [() => gridToCsv],
  gridWindow: [() => gridWindow],
  heldBlocks: [() => heldBlocks],
  liveEditor: [() => liveEditor],
  loadLibrary: [() => loadLibrary, replaceLoadLibraryForTests],
  markupText: [() => markupText],
  newDocument: [() => newDocument],
  onDraftTimer: [() => onDraftTimer, replaceOnDraftTimerForTests],
  openAsTab: [() => openAsTab],
  openFile: [() => openFile],
  openFindBar: [() => openFindBar],
  pageElements: [() => pageElements],
  paintGridSelection: [() => paintGridSelection],
  pdfLibrary: [() => pdfLibrary, replacePdfLibraryForTests],
  pdfShown: [() => pdfShown],
  pendingDrafts: [() => pendingDrafts],
  preformattedHtmlInSteps: [() => preformattedHtmlInSteps, replacePreformattedHtmlInStepsForTests],
  prepareLargeDocument: [() => prepareLargeDocument, replacePrepareLargeDocumentForTests],
  readDraftParts: [() => readDraftParts],
  readWorkbook: [() => readWorkbook, replaceReadWorkbookForTests],
  readWorkbookInWorker: [() => readWorkbookInWorker, replaceReadWorkbookInWorkerForTests],
  recentFiles: [() => recentFiles],
  removeTab: [() => removeTab],
  renderRichEditor: [() => renderRichEditor, replaceRenderRichEditorForTests],
  replaceAllMatches: [() => replaceAllMatches],
  replaceCurrentMatch: [() => replaceCurrentMatch],
  runFind: [() => runFind],
  sanitizeMarkup: [() => sanitizeMarkup, replaceSanitizeMarkupForTests],
  sanitizeMarkupInSteps: [() => sanitizeMarkupInSteps, replaceSanitizeMarkupInStepsForTests],
  saveAsWordDocument: [() => saveAsWordDocument],
  saveFile: [() => saveFile],
  saveTab: [() => saveTab, replaceSaveTabForTests],
  scheduleDraft: [() => scheduleDraft, replaceScheduleDraftForTests],
  scrollGridCursorIntoView: [() => scrollGridCursorIntoView],
  setDeferredAddressesInSteps: [() => setDeferredAddressesInSteps, replaceSetDeferredAddressesInStepsForTests],
  setGridColumnWidth: [() => setGridColumnWidth],
  showDocumentMatches: [() => showDocumentMatches, replaceShowDocumentMatchesForTests],
  showGridFindCount: [() => showGridFindCount, replaceShowGridFindCountForTests],
  showHeldBlocks: [() => showHeldBlocks],
  shownCellText: [() => shownCellText],
  sortGridRows: [() => sortGridRows],
  splitLongPreformattedBlocks: [() => splitLongPreformattedBlocks],
  startClassicWorker: [() => startClassicWorker, replaceStartClassicWorkerForTests],
  switchTab: [() => switchTab],
  tabPlainText: [() => tabPlainText],
  tabs: [() => tabs],
  takePreparedDocument: [() => takePreparedDocument],
  textFileText: [() => textFileText],
  userAtWork: [() => userAtWork, replaceUserAtWorkForTests],
  writePendingDrafts: [() => writePendingDrafts, replaceWritePendingDraftsForTests],
};
for (const [name, [get, set]] of Object.entries(TEST_BRIDGE)) {
  Object.defineProperty(window, name, { get, set, configurable: true });
}
