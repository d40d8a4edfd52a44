import { emitTabEvent } from './tab-events.js';

export let tabs = [];
export let activeTabId = null;
export let tabCounter = 0;

// The tab store's list, ids and active tab change only here, whichever file asks.
export function takeTabId() {
  tabCounter++;
  return tabCounter;
}

// Ids above `id` were never shown (an open that failed takes back the ids its tabs had).
export function returnTabIdsAbove(id) {
  tabCounter = id;
}

export function setActiveTabId(id) {
  if (activeTabId === id) return;
  activeTabId = id;
  emitTabEvent('activated', tabs.find((tab) => tab.id === id) || null);
}

export function addTab(tab) {
  tabs.push(tab);
  emitTabEvent('created', tab);
}

// Takes a tab out of the list: where it was, or -1 when it was not in it.
export function takeOutTab(tab) {
  const position = tabs.indexOf(tab);
  if (position >= 0) tabs.splice(position, 1);
  return position;
}

// Looked up once at load: views replace the editor area's content, so the welcome screen is
// detached at times and getElementById could no longer find it.
export const pageElements = {
  toolbar: document.getElementById('toolbar'),
  tabBar: document.getElementById('tabBar'),
  tabList: document.getElementById('tabList'),
  formatToolbar: document.getElementById('formatToolbar'),
  blockFormat: document.getElementById('blockFormat'),
  sidebar: document.getElementById('sidebar'),
  editorArea: document.getElementById('editorArea'),
  welcomeScreen: document.getElementById('welcomeScreen'),
  statusFile: document.getElementById('statusFile'),
  statusModified: document.getElementById('statusModified'),
  statusNotice: document.getElementById('statusNotice'),
  statusWords: document.getElementById('statusWords'),
  statusType: document.getElementById('statusType'),
  openProgress: document.getElementById('openProgress'),
  openProgressText: document.getElementById('openProgressText'),
  imageInput: document.getElementById('imageInput'),
};

// Ids of the page's own markup; a document may not reuse them while it is shown, or it would
// take over the page's lookups by id.
export const PAGE_ELEMENT_IDS = new Set(Array.from(document.querySelectorAll('[id]'), (el) => el.id));
