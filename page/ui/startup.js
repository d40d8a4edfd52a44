loadRecent();
renderRecent();
document.addEventListener('keydown', handleShortcutKey);
