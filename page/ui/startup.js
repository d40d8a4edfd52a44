loadRecent();
renderRecent();
startDrafts();
document.addEventListener('keydown', handleShortcutKey);
scheduleFontWarmUp();
