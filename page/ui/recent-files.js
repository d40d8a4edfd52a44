import { formatSize } from '../core/text.js';
import { RECENT_KEPT, parseStoredRecent } from '../core/recent-list.js';
import { getFileIcon } from './tabs.js';

const RECENT_STORAGE_KEY = 'nolvi_recent';
const RECENT_SHOWN = 10;

export let recentFiles = [];

export function loadRecent() {
  let text = null;
  try {
    text = localStorage.getItem(RECENT_STORAGE_KEY);
  } catch {
    // Unreadable storage starts the list empty.
  }
  recentFiles = parseStoredRecent(text);
}

export function addRecent(name, type, size) {
  recentFiles = recentFiles.filter((entry) => entry.name !== name);
  recentFiles.unshift({ name, type, size, date: new Date().toISOString() });
  if (recentFiles.length > RECENT_KEPT) recentFiles.length = RECENT_KEPT;
  try {
    localStorage.setItem(RECENT_STORAGE_KEY, JSON.stringify(recentFiles));
  } catch {
    // The open itself succeeded; a full or failing store only loses the memory of it.
  }
  renderRecent();
}

function makeSpan(className, text) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

export function renderRecent() {
  const container = document.getElementById('recentFiles');
  const items = [];
  if (recentFiles.length === 0) {
    const item = document.createElement('div');
    item.className = 'recent-item';
    item.setAttribute('role', 'listitem');
    item.style.color = 'var(--text2)';
    item.append(makeSpan('name', 'No recent files'));
    items.push(item);
  }
  for (const entry of recentFiles.slice(0, RECENT_SHOWN)) {
    const item = document.createElement('div');
    item.className = 'recent-item';
    // Reachable with the keyboard, read as one item.
    item.setAttribute('role', 'listitem');
    item.tabIndex = 0;
    item.setAttribute('aria-label', entry.name + ', ' + formatSize(entry.size || 0));
    item.append(
      makeSpan('icon', getFileIcon(entry.type)),
      makeSpan('name', entry.name),
      makeSpan('size', formatSize(entry.size || 0)),
    );
    items.push(item);
  }
  container.replaceChildren(...items);
}
