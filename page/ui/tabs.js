import { createDefaultGrid } from '../core/grid-model.js';
import { emitTabEvent } from './tab-events.js';
import { flushPendingViewEdits, hideViews, viewOf } from './views.js';
import { activeTabId, addTab, pageElements, setActiveTabId, tabs, takeOutTab, takeTabId } from './state.js';
import { askInDialog } from './dialog.js';

const FILE_ICONS = { doc: '📝', sheet: '📊', txt: '📄', md: '📄', csv: '📋', pdf: '📕', nlx: '💎', pptx: '📙' };
const DEFAULT_FILE_ICON = '📄';

// `file` describes the file the tab was opened from, when saving writes back into it (see
// describeOpenedFile); null otherwise. `more` adds members such as readOnly or pdf.
export function createTab(name, type, content, file = null, more = {}) {
  const tab = {
    id: takeTabId(),
    name,
    type,
    content,
    modified: false,
    edits: 0,
    file,
    notice: file ? file.notice : '',
    ...more,
  };
  addTab(tab);
  renderTabs();
  switchTab(tab.id);
  return tab;
}

// Every edit of a document comes through here. `change` says what changed where that is cheap
// to know (a grid gives { row }), so that keeping a draft of a large grid need not copy it all.
export function noteEdit(tab, change) {
  tab.modified = true;
  tab.edits++;
  emitTabEvent('edited', tab, change);
}

// A cell being typed into: what a draft keeps changes, the tab's content not yet (see the grid
// view's editUnderWay).
export function noteEditUnderWay(tab, change) {
  emitTabEvent('typing', tab, change);
}

// The file was written with every edit in it.
export function noteSaved(tab) {
  tab.modified = false;
  emitTabEvent('saved', tab);
}

export function switchTab(id) {
  setActiveTabId(id);
  renderTabs();
  renderEditor();
  emitTabEvent('arranged');
}

// How a tab is saved when closing it asks to (saving.js provides it); resolves to whether the
// file was written.
let saveTabWhenClosing = () => Promise.resolve(false);

export function provideTabSave(save) {
  saveTabWhenClosing = save;
}

// Closes a tab; a modified one asks first whether to save it. Resolves to whether it closed.
// Saving closes the tab only once the file is written, and only if nothing was typed meanwhile.
export async function closeTab(id, ev) {
  if (ev) ev.stopPropagation();
  flushPendingViewEdits();
  const tab = tabs.find((t) => t.id === id);
  if (!tab) return false;
  if (tab.modified) {
    const answer = await askInDialog({
      message: 'Save changes to “' + tab.name + '” before closing?',
      detail: 'Your changes will be lost if you close without saving.',
      buttons: [
        { label: 'Close Without Saving', value: 'discard', kind: 'danger' },
        { label: 'Cancel', value: 'cancel', focused: true },
        { label: 'Save', value: 'save', kind: 'primary' },
      ],
      cancel: 'cancel',
    });
    if (answer === 'save') {
      const edits = tab.edits;
      const saved = await Promise.resolve(tab)
        .then(saveTabWhenClosing)
        .catch(() => false);
      if (saved !== true || tab.edits !== edits) return false;
    } else if (answer !== 'discard') {
      return false;
    }
  }
  return removeTab(tab);
}

// Takes a tab out, with its draft; the tab to its left (or the new first one) becomes active.
export function removeTab(tab) {
  const position = takeOutTab(tab);
  if (position < 0) return false;
  emitTabEvent('closed', tab);
  if (activeTabId === tab.id) {
    setActiveTabId(tabs.length ? tabs[Math.max(0, position - 1)].id : null);
  }
  renderTabs();
  renderEditor();
  emitTabEvent('arranged');
  return true;
}

// What the tab list last scrolled into view for.
const tabStrip = { shownId: null, count: 0 };

// The tab bar holds a tab list and the New Document button. Each tab's label is a tab (one Tab
// stop, the active one; arrows move between them and Delete closes one, see keyboard.js). The
// close mark beside a label is for the mouse: a tab list holds only tabs, and the keyboard
// closes the focused tab with Delete or any tab with Ctrl+W.
export function renderTabs() {
  const list = pageElements.tabList;
  const focusInList = list.contains(document.activeElement);
  const items = tabs.map((tab) => {
    const active = tab.id === activeTabId;
    const el = document.createElement('div');
    el.className = active ? 'tab active' : 'tab';
    el.setAttribute('role', 'presentation');
    el.title = tab.name;
    el.onclick = () => switchTab(tab.id);
    const label = document.createElement('div');
    label.className = 'tab-label';
    label.setAttribute('role', 'tab');
    label.setAttribute('aria-selected', String(active));
    label.setAttribute('aria-controls', 'editorArea');
    label.setAttribute('aria-keyshortcuts', 'Delete');
    label.tabIndex = active ? 0 : -1;
    const icon = document.createElement('span');
    icon.textContent = getFileIcon(tab.type);
    icon.setAttribute('aria-hidden', 'true');
    const name = document.createElement('span');
    name.className = 'tab-name';
    name.textContent = tab.name;
    // Its own element, so that a long name is cut short before the mark, never the mark.
    const mark = document.createElement('span');
    mark.className = 'tab-modified';
    mark.textContent = tab.modified ? ' •' : '';
    if (tab.modified) mark.setAttribute('aria-label', 'unsaved');
    label.append(icon, name, mark);
    const close = document.createElement('span');
    close.className = 'close';
    close.textContent = '✕';
    close.title = 'Close ' + tab.name;
    close.setAttribute('aria-hidden', 'true');
    close.onclick = (clickEvent) => closeTab(tab.id, clickEvent);
    el.append(label, close);
    return el;
  });
  list.replaceChildren(...items);
  if (focusInList) list.querySelector('.tab.active .tab-label')?.focus({ preventScroll: true });
  // A tab made, closed or chosen is shown whole; a list the user scrolled stays as it is when
  // a tab only changes its mark.
  if (activeTabId !== tabStrip.shownId || tabs.length !== tabStrip.count) {
    tabStrip.shownId = activeTabId;
    tabStrip.count = tabs.length;
    showActiveTab();
  }
}

// Scrolls the tab list so that the active tab, its close mark with it, shows whole.
function showActiveTab() {
  const list = pageElements.tabList;
  const tab = list.querySelector('.tab.active');
  if (!tab) return;
  const strip = list.getBoundingClientRect();
  const shown = tab.getBoundingClientRect();
  if (shown.left < strip.left) list.scrollLeft -= strip.left - shown.left;
  else if (shown.right > strip.right) list.scrollLeft += Math.min(shown.right - strip.right, shown.left - strip.left);
}

// A narrower window keeps the active tab in view too.
new ResizeObserver(() => showActiveTab()).observe(pageElements.tabList);

// The list has no scroll bar: the wheel, turned either way, scrolls it along.
pageElements.tabList.addEventListener(
  'wheel',
  (event) => {
    const list = pageElements.tabList;
    if (event.ctrlKey || list.scrollWidth <= list.clientWidth) return;
    const along = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
    const lines = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? TAB_WHEEL_LINE_PX : 1;
    list.scrollLeft += along * lines;
    event.preventDefault();
  },
  { passive: false },
);
const TAB_WHEEL_LINE_PX = 40;

export function getFileIcon(type) {
  // hasOwn keeps names like "constructor" from reaching the object's prototype.
  return Object.hasOwn(FILE_ICONS, type) ? FILE_ICONS[type] : DEFAULT_FILE_ICON;
}

// Stores an edit still pending in a view (typing in a large document, a grid cell being
// edited) first, so that whoever reads the content (saving, exporting, switching, a test) reads
// the document as shown.
export function getActiveTab() {
  flushPendingViewEdits();
  return activeTabAsItIs();
}

// The active tab without first storing an edit still pending in its view: for questions asked
// often (every search, every copy), where storing would put together the markup of megabytes.
export function activeTabAsItIs() {
  return tabs.find((t) => t.id === activeTabId) || null;
}

function renderEditor() {
  const { editorArea, welcomeScreen, formatToolbar } = pageElements;
  const tab = getActiveTab();
  hideViews();
  if (!tab) {
    editorArea.replaceChildren(welcomeScreen);
    welcomeScreen.classList.remove('hidden');
    formatToolbar.classList.add('hidden');
    emitTabEvent('shown', null);
    return;
  }
  welcomeScreen.classList.add('hidden');
  // Only a view that formats text shows the format toolbar again.
  formatToolbar.classList.add('hidden');
  viewOf(tab).show(editorArea, tab);
  emitTabEvent('shown', tab);
}

// A new document's title is a placeholder, shown selected in the editor (see renderRichEditor).
export const NEW_DOCUMENT_MARKUP = '<h1>Untitled Document</h1><p><br></p>';

export function newDocument(type) {
  if (type === 'sheet') createTab('Untitled Spreadsheet', 'sheet', createDefaultGrid());
  else if (type === 'txt') createTab('Untitled.txt', 'txt', '');
  else createTab('Untitled Document', 'doc', NEW_DOCUMENT_MARKUP);
}
