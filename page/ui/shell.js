function toggleSidebar() {
  const sidebar = pageElements.sidebar;
  sidebar.style.display = sidebar.style.display === 'none' ? 'flex' : 'none';
}

// Closing the window or quitting must not drop unsaved edits without a question.
window.addEventListener('beforeunload', (ev) => {
  storePendingEdit();
  if (!tabs.some((t) => t.modified)) return;
  ev.preventDefault();
  ev.returnValue = '';
});
