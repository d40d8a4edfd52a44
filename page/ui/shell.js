import { pageElements } from './state.js';
import { storePendingEdit } from './large-documents.js';
import { flushDrafts } from './drafts.js';

export function toggleSidebar() {
  const sidebar = pageElements.sidebar;
  sidebar.style.display = sidebar.style.display === 'none' ? 'flex' : 'none';
}

// Leaving the page asks nothing: the host asks about unsaved documents before it closes the
// window (hostUnsavedDocuments). What is pending is stored and its drafts start to be written.
window.addEventListener('beforeunload', () => {
  storePendingEdit();
  flushDrafts();
});
