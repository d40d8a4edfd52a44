// The keyboard model of the page's own controls, after the WAI-ARIA authoring practices: the
// toolbar and the tab list are one Tab stop each, arrows move inside them; Ctrl+Tab,
// Ctrl+Shift+Tab and Ctrl+Page Up/Down switch tabs from anywhere, and Delete closes the focused
// tab; Tab and Shift+Tab in a table of a document move between its cells, and in a plain-text
// note type and take back tabs. Clicking a toolbar control leaves the focus in the document, so
// the next key typed goes to the text, never to the control again.

// The controls of the toolbar the arrows go through, in order: the ones shown.

import { activeTabId, pageElements, tabs } from './state.js';
import { activeTabAsItIs, closeTab, switchTab } from './tabs.js';
import { pageDialog } from './dialog.js';
import { execCmd } from './rich-editor.js';
import { liveEditor } from './live-editor.js';
import { nodeLength } from './document-window.js';
import { isTabKey } from './tab-key.js';

function toolbarControls() {
  return Array.from(document.querySelectorAll('#toolbar button, #toolbar select')).filter(
    (control) => control.offsetParent !== null,
  );
}

// One control of the toolbar is its Tab stop: the last one used.
function setToolbarStop(stop) {
  for (const control of toolbarControls()) control.tabIndex = control === stop ? 0 : -1;
}

function moveInToolbar(event) {
  const controls = toolbarControls();
  const at = controls.indexOf(event.target);
  if (at < 0) return;
  // A menu uses its own arrows for choosing.
  const menu = event.target.localName === 'select';
  let next = -1;
  if (event.key === 'ArrowRight' || (event.key === 'ArrowDown' && !menu)) next = (at + 1) % controls.length;
  else if (event.key === 'ArrowLeft' || (event.key === 'ArrowUp' && !menu)) {
    next = (at + controls.length - 1) % controls.length;
  } else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = controls.length - 1;
  if (next < 0) return;
  event.preventDefault();
  setToolbarStop(controls[next]);
  controls[next].focus();
}

function moveInTabList(event) {
  if (!event.target.classList.contains('tab-label') || tabs.length === 0) return;
  const at = tabs.findIndex((tab) => tab.id === activeTabId);
  let next = -1;
  if (event.key === 'ArrowRight') next = (at + 1) % tabs.length;
  else if (event.key === 'ArrowLeft') next = (at + tabs.length - 1) % tabs.length;
  else if (event.key === 'Home') next = 0;
  else if (event.key === 'End') next = tabs.length - 1;
  else if (event.key === 'Delete') {
    event.preventDefault();
    closeTab(activeTabId);
    return;
  }
  if (next < 0) return;
  event.preventDefault();
  switchTab(tabs[next].id);
  pageElements.tabList.querySelector('.tab.active .tab-label')?.focus();
}

// Ctrl+Tab and Ctrl+Page Down go to the next tab, with Shift or Page Up to the one before.
function switchTabByKey(event) {
  const forward = event.key === 'PageDown' || (isTabKey(event) && !event.shiftKey);
  const backward = event.key === 'PageUp' || (isTabKey(event) && event.shiftKey);
  if (!event.ctrlKey || event.altKey || (!forward && !backward) || tabs.length === 0) return false;
  event.preventDefault();
  const at = tabs.findIndex((tab) => tab.id === activeTabId);
  switchTab(tabs[(at + (forward ? 1 : tabs.length - 1)) % tabs.length].id);
  return true;
}

// Tab in a cell of a document's table goes to the next cell, Shift+Tab to the one before; past
// the last or first cell the key does nothing, so the focus never leaves the text by surprise.
function moveBetweenTableCells(event) {
  if (!isTabKey(event) || event.ctrlKey || event.altKey || !liveEditor) return;
  const selection = window.getSelection();
  const node = selection.rangeCount ? selection.anchorNode : null;
  const element = node && (node.nodeType === 1 ? node : node.parentElement);
  const cell = element && liveEditor.contains(element) ? element.closest('td, th') : null;
  if (!cell || !liveEditor.contains(cell)) return;
  event.preventDefault();
  const cells = Array.from(cell.closest('table').querySelectorAll('td, th'));
  const next = cells[cells.indexOf(cell) + (event.shiftKey ? -1 : 1)];
  if (!next) return;
  const range = document.createRange();
  range.selectNodeContents(next);
  selection.removeAllRanges();
  selection.addRange(range);
}

// In a plain-text note Tab types a tab and Shift+Tab takes one back from the start of the line,
// as in code editors; Escape and then Tab (or Shift+Tab) moves the focus on as anywhere else, so
// the keyboard can always leave the text.
let textNoteTabReleased = false;
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock']);

function typeTabInTextNote(event) {
  if (MODIFIER_KEYS.has(event.key)) return false;
  const released = textNoteTabReleased;
  textNoteTabReleased = event.key === 'Escape' && event.target === liveEditor;
  if (!isTabKey(event) || released || event.ctrlKey || event.altKey || event.metaKey) return false;
  if (!liveEditor || event.target !== liveEditor || !liveEditor.isContentEditable) return false;
  if (activeTabAsItIs()?.type !== 'txt') return false;
  event.preventDefault();
  if (event.shiftKey) removeTabAtLineStart();
  else document.execCommand('insertText', false, '\t');
  return true;
}

// Removes the tab that starts the caret's line, if one does, as one step of the editor's undo. A
// line starts its block (Enter makes a block of each line) or follows a line break in it.
function removeTabAtLineStart() {
  const selection = window.getSelection();
  if (!selection.isCollapsed || !selection.rangeCount) return;
  const caret = selection.getRangeAt(0);
  const { startContainer: caretNode, startOffset: caretOffset } = caret;
  const element = caretNode.nodeType === Node.ELEMENT_NODE ? caretNode : caretNode.parentElement;
  const block = element?.closest('pre, div, p, li');
  if (!block || !liveEditor.contains(block)) return;
  let first = null;
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node && caret.comparePoint(node, 0) <= 0; node = walker.nextNode()) {
    const end = node === caretNode ? caretOffset : node.length;
    const lineBreak = node.data.lastIndexOf('\n', end - 1);
    if (lineBreak >= 0) first = [node, lineBreak + 1];
    else first ??= [node, 0];
  }
  while (first && first[1] >= first[0].length) {
    walker.currentNode = first[0];
    const next = walker.nextNode();
    first = next ? [next, 0] : null;
  }
  if (!first || first[0].data[first[1]] !== '\t' || caret.comparePoint(first[0], first[1] + 1) > 0) return;
  const [tabNode, tabOffset] = first;
  const range = document.createRange();
  range.setStart(tabNode, tabOffset);
  range.setEnd(tabNode, tabOffset + 1);
  selection.removeAllRanges();
  selection.addRange(range);
  document.execCommand('delete');
  if (caretNode.isConnected) {
    const offset = caretNode === tabNode ? caretOffset - 1 : caretOffset;
    selection.collapse(caretNode, Math.min(offset, nodeLength(caretNode)));
  }
}

// The engine takes Ctrl+B and Ctrl+I in editable text by itself, but not Ctrl+U; Ctrl+Shift+U
// stays the system's key for typing a character by its code.
function underlineByKey(event) {
  if (!event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return false;
  if (event.key.toLowerCase() !== 'u' || !liveEditor || !liveEditor.isContentEditable) return false;
  if (!liveEditor.contains(event.target)) return false;
  event.preventDefault();
  execCmd('underline');
  return true;
}

document.addEventListener('keydown', (event) => {
  if (pageDialog) return;
  if (switchTabByKey(event)) return;
  if (pageElements.toolbar.contains(event.target)) moveInToolbar(event);
  else if (pageElements.tabBar.contains(event.target)) moveInTabList(event);
  else if (!typeTabInTextNote(event) && !underlineByKey(event)) moveBetweenTableCells(event);
});

// A click on a toolbar button acts without taking the focus from the document. The menu must
// take it to open; it gives it back once a block is chosen (execBlock).
pageElements.toolbar.addEventListener('mousedown', (event) => {
  if (event.target.closest('button')) event.preventDefault();
});
pageElements.toolbar.addEventListener('focusin', (event) => {
  if (toolbarControls().includes(event.target)) setToolbarStop(event.target);
});

// B, I, U and S show whether they are on at the caret, and the block menu shows its block;
// read once per frame at most while the selection moves.
let formatStateFrame = 0;
document.addEventListener('selectionchange', () => {
  if (formatStateFrame) return;
  formatStateFrame = requestAnimationFrame(() => {
    formatStateFrame = 0;
    showFormatState();
  });
});

const BLOCK_MENU_VALUES = new Set(['h1', 'h2', 'h3', 'p', 'blockquote']);

function showFormatState() {
  const selection = window.getSelection();
  const inEditor = liveEditor && selection.rangeCount && liveEditor.contains(selection.anchorNode);
  for (const button of pageElements.formatToolbar.querySelectorAll('[data-state]')) {
    const on = inEditor && document.queryCommandState(button.dataset.state);
    button.setAttribute('aria-pressed', String(Boolean(on)));
  }
  const menu = pageElements.blockFormat;
  if (document.activeElement === menu) return;
  const block = inEditor ? String(document.queryCommandValue('formatBlock')).toLowerCase() : '';
  menu.value = BLOCK_MENU_VALUES.has(block) ? block : block === 'div' || block === '' ? '' : 'p';
}

setToolbarStop(toolbarControls()[0]);
